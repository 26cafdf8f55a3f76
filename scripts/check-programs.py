"""Every program that the tests and scripts start must come from a Debian package that
scripts/install-deps.sh installs, that those packages pull in, or that every Debian system
has (priority required or important).

Meant to run after scripts/install-deps.sh, as scripts/test.sh does: the programs are then
installed and dpkg names their packages. A program that is missing even then belongs to no
listed package; the table below only names the package in that message.

Found: the first string of every list handed to a subprocess call in tests/e2e/*.py and
tests/setup/*.py, and the commands of scripts/*.sh and .ci/run. A program that is used only when present
(shutil.which in Python, command -v in shell) is left out.
"""

import ast
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Where a fresh Debian system has its programs: neither /usr/local nor a user's own tools.
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# The end-to-end tests run with Debian's own interpreter (tests/CMakeLists.txt).
INTERPRETER = "python3"
# For the message about a program that is not installed at all.
KNOWN_PACKAGES = {"xwd": "x11-apps", "Xvfb": "xvfb", "xdotool": "xdotool", "xauth": "xauth",
                  "clang-format": "clang-format", "cmake": "cmake", "ctest": "cmake",
                  "git": "git", "xwininfo": "x11-utils", "xmessage": "x11-utils"}

BUILTINS = set("""
    . : [ [[ alias bg break builtin cd command continue declare echo eval exec exit export
    false fg getopts hash jobs kill let local mapfile printf pushd popd pwd read readarray
    readonly return set shift source test time trap true type typeset ulimit umask unalias
    unset wait
    if then else elif fi for in do done while until case esac function select { } ! ]] ]
    """.split())
# After these words the next word is a command again.
PREFIXES = {"if", "then", "else", "elif", "do", "while", "until", "!", "exec", "time", "{"}
SEPARATORS = {"|", "||", "&&", ";", "&", "(", ")", "\n", ";;"}


def python_programs(path):
    """(program, guarded) for each list literal that starts a subprocess."""
    tree = ast.parse(open(path).read(), path)
    guarded = {node.args[0].value for node in ast.walk(tree)
               if isinstance(node, ast.Call) and ast.unparse(node.func) == "shutil.which"
               and node.args and isinstance(node.args[0], ast.Constant)}
    found = set()
    for node in ast.walk(tree):
        if not (isinstance(node, ast.Call) and ast.unparse(node.func).startswith("subprocess.")
                and node.args and isinstance(node.args[0], ast.List)):
            continue
        words = [e.value for e in node.args[0].elts
                 if isinstance(e, ast.Constant) and isinstance(e.value, str)]
        if words:
            found.add(words[0])
    return {(p, p in guarded) for p in found}


def shell_words(text):
    """The script as words and separators, without heredoc bodies and comments. Each
    command substitution, $(...) or <(...), becomes a command line of its own."""
    lines, heredoc = [], None
    for line in text.replace("\\\n", " ").splitlines():
        if heredoc is not None:
            if line.strip() == heredoc:
                heredoc = None
            continue
        m = re.search(r"<<-?\s*['\"]?(\w+)['\"]?", line)
        if m:
            heredoc = m.group(1)
        if not re.match(r"\s*#", line):
            lines.append(re.sub(r"\s#[^'\"]*$", "", line))
    # Single quotes hold no command; the words inside may look like one.
    text, substitutions = re.sub(r"'[^']*'", "''", "\n".join(lines)), []
    pattern = re.compile(r"[$<]\(([^()]*)\)")
    while pattern.search(text):
        text = pattern.sub(lambda m: substitutions.append(m.group(1)) or "$SUB", text)
    lexer = shlex.shlex("\n".join([text] + substitutions), posix=True,
                        punctuation_chars=";&|()<>")
    lexer.whitespace = " \t"
    lexer.commenters = "#"
    lexer.wordchars += "-./$[]{}@:=+*?!,%~^"
    return list(lexer)


def shell_programs(path):
    """(program, guarded) for each command word of a shell script."""
    words = shell_words(open(path).read())
    functions = {words[i] for i in range(len(words) - 1) if words[i + 1] == "()"}
    guarded = {words[i + 2] for i in range(len(words) - 2)
               if words[i] == "command" and words[i + 1] == "-v"}
    found, at_command, skip_to_separator, i = set(), True, False, 0
    while i < len(words):
        word = words[i]
        i += 1
        if word.endswith("=") and i < len(words) and words[i] in ("(", "()"):
            i = words.index(")", i) + 1 if words[i] == "(" else i + 1  # no commands in arrays
            continue
        if re.match(r"^[<>]+&?$|^&>$", word):
            i += 1  # a redirection and its target
            continue
        if word.isdigit() and i < len(words) and words[i][0] in "<>":
            continue  # the descriptor of a redirection
        if word in SEPARATORS or (word in PREFIXES and at_command):
            at_command, skip_to_separator = True, False
            continue
        if skip_to_separator or not at_command:
            continue
        if i < len(words) and words[i] == ")":
            continue  # a pattern of a case
        if word in ("for", "case", "select"):
            skip_to_separator = True
            continue
        if re.match(r"^\w+=", word) or re.match(r"^\$\{?\w+\[@\]\}?$", word):
            continue  # an assignment before the command, or a command prefix in an array
        at_command = False
        if word in BUILTINS or word in functions or "$" in word or "/" in word \
                or word.startswith("-") or word.isdigit():
            continue
        found.add(word)
    return {(p, p in guarded) for p in found}


def run(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def owners(programs):
    """program -> the package that owns it on the system path: None when the program is
    not there, "?" when no package owns it."""
    found, candidates = {}, {}
    for program in programs:
        for directory in SYSTEM_PATH.split(":"):
            path = os.path.join(directory, program)
            if os.access(path, os.X_OK):
                found[program] = "?"
                # dpkg knows a file by the name its package ships: /bin or /usr/bin, the
                # link or its target.
                for p in (path, os.path.realpath(path)):
                    for q in (p, re.sub(r"^/usr(/s?bin/)", r"\1", p),
                              re.sub(r"^(/s?bin/)", r"/usr\1", p)):
                        candidates.setdefault(q, program)
                break
    for line in run("dpkg", "-S", *candidates).splitlines():
        package, _, path = line.partition(": ")
        program = candidates.get(path.strip())
        if program and not package.startswith("diversion") and found[program] == "?":
            found[program] = package.split(",")[0].split(":")[0].strip()
    return {program: found.get(program) for program in programs}


def listed_packages():
    text = open(os.path.join(ROOT, "scripts", "install-deps.sh")).read()
    lists = re.findall(r"^\w*packages=\((.*?)^\)", text, re.S | re.M)
    return [w for body in lists for w in re.sub(r"#.*", "", body).split()]


def closure(packages):
    out = run("apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
              "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *packages)
    return {line.strip("<>") for line in out.splitlines() if line and not line[0].isspace()}


def priority(package):
    out = run("dpkg-query", "-W", "-f=${Priority}", package)
    if not out:
        out = re.search(r"^Priority: (\S+)", run("apt-cache", "show", package) + "\nPriority: ?",
                        re.M).group(1)
    return out.strip()


def main():
    programs = {}
    sources = []
    for folder in ("e2e", "setup"):
        tests = os.path.join(ROOT, "tests", folder)
        sources += [(os.path.join(tests, f), python_programs) for f in sorted(os.listdir(tests))
                    if f.endswith(".py")]
    scripts = os.path.join(ROOT, "scripts")
    sources += [(os.path.join(scripts, f), shell_programs) for f in sorted(os.listdir(scripts))
                if f.endswith(".sh")]
    sources.append((os.path.join(ROOT, ".ci", "run"), shell_programs))
    for path, find in sources:
        for program, guarded in find(path):
            if not guarded:
                programs.setdefault(program, os.path.relpath(path, ROOT))
    programs.setdefault(INTERPRETER, "tests/CMakeLists.txt")

    listed = listed_packages()
    covered = closure(listed)
    failures = []
    packages = owners(programs)
    for program, where in sorted(programs.items()):
        package = packages[program]
        if package is None:
            known = KNOWN_PACKAGES.get(program)
            failures.append("%s (%s) is not installed%s: add its package to "
                            "scripts/install-deps.sh" % (program, where,
                                                         " (package %s)" % known if known else ""))
        elif package == "?":
            failures.append("%s (%s) belongs to no Debian package" % (program, where))
        elif package not in covered and priority(package) not in ("required", "important"):
            failures.append("%s (%s) comes from %s, which scripts/install-deps.sh does not "
                            "install and its packages do not pull in" % (program, where, package))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
