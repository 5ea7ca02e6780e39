#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pellora {

// Gives each of `items`, and each ancestor met on the way up (`parentOf`, null at the top), a
// place worked out from the top down: `top(node)` for a node without a parent, `below(place of
// the parent, node)` for the others. Each node is placed once, walking up only to the nearest
// node already placed, so a tree of n nodes costs O(n) however deep it is; a parent loop (a
// hand-edited store) is cut where it closes.
template <class Place, class Node, class ParentOf, class Top, class Below>
std::unordered_map<Node*, Place> placeFromTheTop(const std::vector<Node*>& items, ParentOf parentOf, Top top, Below below)
{
    std::unordered_map<Node*, Place> places;
    std::vector<Node*> path;
    std::unordered_set<Node*> onPath;
    for (Node* item : items) {
        path.clear();
        onPath.clear();
        Node* current = item;
        while (current != nullptr && places.count(current) == 0 && onPath.insert(current).second) {
            path.push_back(current);
            current = parentOf(current);
        }
        std::optional<Place> above;
        if (const auto known = places.find(current); current != nullptr && known != places.end())
            above = known->second;
        for (auto node = path.rbegin(); node != path.rend(); ++node)
            above = places.emplace(*node, above ? below(*above, *node) : top(*node)).first->second;
    }
    return places;
}

} // namespace pellora
