// The game's includes run one way: no two modules (a header and the source of the same
// name, in text/, game/ and intro/) include each other, directly or around a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Graph = std::map<std::string, std::set<std::string>>;

// This file lies in tests/unit/ below the root of the sources.
const fs::path ROOT = fs::path(__FILE__).parent_path().parent_path().parent_path();

// "game/match" for game/match.h and game/match.cpp.
std::string module_of(const fs::path &file) {
    return (file.parent_path() / file.stem()).generic_string();
}

// The name inside #include "...", or empty for any other line.
std::string quoted_include(const std::string &line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"')
        return "";
    const size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// Module to the modules whose headers its files include.
Graph include_graph() {
    std::set<std::string> files;
    for (const char *dir : {"text", "game", "intro"}) {
        for (const fs::directory_entry &entry : fs::directory_iterator(ROOT / dir)) {
            const fs::path ext = entry.path().extension();
            if (ext == ".h" || ext == ".cpp")
                files.insert(fs::relative(entry.path(), ROOT).generic_string());
        }
    }
    Graph graph;
    for (const std::string &name : files) {
        const fs::path file(name);
        std::set<std::string> &targets = graph[module_of(file)];
        std::ifstream in(ROOT / file);
        std::string line;
        while (std::getline(in, line)) {
            const std::string included = quoted_include(line);
            if (included.empty())
                continue;
            // Beside the including file, else from the root, as the build looks for it.
            const fs::path beside = (file.parent_path() / included).lexically_normal();
            const fs::path from_root = fs::path(included).lexically_normal();
            for (const fs::path &header : {beside, from_root}) {
                if (files.count(header.generic_string())) {
                    if (module_of(header) != module_of(file))
                        targets.insert(module_of(header));
                    break;
                }
            }
        }
    }
    return graph;
}

// Depth-first from v; on meeting a module still on the path, leaves the circle in path.
bool find_circle(const Graph &graph, const std::string &v, std::map<std::string, int> &state,
                 std::vector<std::string> &path) {
    state[v] = 1; // on the path
    path.push_back(v);
    const auto targets = graph.find(v);
    if (targets != graph.end()) {
        for (const std::string &w : targets->second) {
            if (state[w] == 1) {
                path.erase(path.begin(), std::find(path.begin(), path.end(), w));
                path.push_back(w);
                return true;
            }
            if (state[w] == 0 && find_circle(graph, w, state, path))
                return true;
        }
    }
    state[v] = 2; // done, no circle through it
    path.pop_back();
    return false;
}

// The first circle of the graph as "a -> b -> a", or empty.
std::string first_circle(const Graph &graph) {
    std::map<std::string, int> state;
    for (const auto &entry : graph) {
        std::vector<std::string> path;
        if (state[entry.first] == 0 && find_circle(graph, entry.first, state, path)) {
            std::string text;
            for (const std::string &m : path)
                text += (text.empty() ? "" : " -> ") + m;
            return text;
        }
    }
    return "";
}

TEST(IncludeGraph, TheCheckFindsCircles) {
    EXPECT_EQ(first_circle({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}), "");
    EXPECT_EQ(first_circle({{"a", {"b"}}, {"b", {"a"}}}), "a -> b -> a");
    EXPECT_EQ(first_circle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}}), "b -> c -> b");
}

TEST(IncludeGraph, ModulesIncludeEachOtherOneWayOnly) {
    const Graph graph = include_graph();
    ASSERT_GT(graph.size(), 30u) << "sources not found below " << ROOT;
    ASSERT_TRUE(graph.count("game/match"));
    EXPECT_TRUE(graph.at("game/match").count("game/vorlek")); // the graph sees includes
    EXPECT_EQ(first_circle(graph), "");
}

} // namespace
