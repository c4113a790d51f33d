// Records kept under a path of labels, one node per level of the path: a
// node is found from its parent's node by its own label alone. A walk over
// layers in order, parents before children, thus reaches every layer's node
// with one lookup per layer, where spelling out each layer's whole path
// would cost its depth in labels, once per level.
//
// A path reads as its text would, "/" + label for each level: a label that
// holds "/" stands for as many levels, so two paths meet in one node exactly
// when their texts are equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>

#include <boost/container/vector.hpp>

#include "Zantrel/MotionString.h"
#include "foundation/MotionAllocator.h"
#include "foundation/VectorAllocator.h"

template <class Record>
class LabelPathTree {
public:
    // The node of the empty path, and the answer for a path that is not in
    // the tree.
    static constexpr std::int32_t ROOT = 0;
    static constexpr std::int32_t NONE = -1;

    // The node below parent by that label; NONE when there is none or
    // parent is NONE.
    std::int32_t Find(std::int32_t parent, const char* label) const
    {
        std::string_view rest = view(label);
        std::int32_t node = parent;
        for (;;) {
            if (node == NONE)
                return NONE;
            const std::size_t cut = rest.find('/');
            const auto found = mChildren.find(KeyView{node, rest.substr(0, cut)});
            node = found != mChildren.end() ? found->second : NONE;
            if (cut == std::string_view::npos)
                return node;
            rest.remove_prefix(cut + 1);
        }
    }

    // Like Find, the nodes made where they are missing.
    std::int32_t Insert(std::int32_t parent, const char* label)
    {
        if (parent == NONE)
            return NONE;
        if (mNodes.empty())
            mNodes.emplace_back();
        std::string_view rest = view(label);
        std::int32_t node = parent;
        for (;;) {
            const std::size_t cut = rest.find('/');
            node = child(node, rest.substr(0, cut));
            if (cut == std::string_view::npos)
                return node;
            rest.remove_prefix(cut + 1);
        }
    }

    // The record held at node, null when it holds none.
    Record* Get(std::int32_t node) { return holds(node) ? &mNodes[node].record : nullptr; }

    // The record held at node (one that Insert returned), a default record
    // made when it holds none.
    Record& Put(std::int32_t node)
    {
        Node& slot = mNodes[node];
        if (!slot.used) {
            slot.used = true;
            slot.record = Record();
            ++mRecordCount;
        }
        return slot.record;
    }

    // The node holds no record any more; the node itself stays.
    void Erase(std::int32_t node)
    {
        if (!holds(node))
            return;
        mNodes[node].used = false;
        mNodes[node].record = Record();
        --mRecordCount;
    }

    // The record under the labels from the top level down, null when none.
    const Record* Lookup(std::initializer_list<const char*> path) const
    {
        std::int32_t node = mNodes.empty() ? NONE : ROOT;
        for (const char* label : path)
            node = Find(node, label);
        return holds(node) ? &mNodes[node].record : nullptr;
    }

    template <class Visit>
    void ForEachRecord(Visit&& visit)
    {
        for (Node& node : mNodes) {
            if (node.used)
                visit(node.record);
        }
    }

    std::size_t size() const { return mRecordCount; }
    bool empty() const { return mRecordCount == 0; }

    // Nodes and records go: whatever a record owns is released before.
    void clear()
    {
        mChildren.clear();
        mNodes.clear();
        mRecordCount = 0;
    }

private:
    struct Node {
        bool used = false;
        Record record;
    };
    struct Key {
        std::int32_t parent;
        motion::string label;
    };
    struct KeyView {
        std::int32_t parent;
        std::string_view label;
    };
    // Orders keys and views alike: by parent, then by label.
    struct Less {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            if (a.parent != b.parent)
                return a.parent < b.parent;
            return std::string_view(a.label.data(), a.label.size()) < std::string_view(b.label.data(), b.label.size());
        }
    };

    static std::string_view view(const char* label)
    {
        return label != nullptr ? std::string_view(label) : std::string_view();
    }
    // The child of node by one level's label, made when missing.
    std::int32_t child(std::int32_t node, std::string_view label)
    {
        const KeyView key{node, label};
        const auto found = mChildren.lower_bound(key);
        if (found != mChildren.end() && !mChildren.key_comp()(key, found->first))
            return found->second;
        const auto made = static_cast<std::int32_t>(mNodes.size());
        mNodes.emplace_back();
        mChildren.emplace_hint(found, Key{node, motion::string(label.data(), label.size())}, made);
        return made;
    }
    bool holds(std::int32_t node) const
    {
        return node >= 0 && static_cast<std::size_t>(node) < mNodes.size() && mNodes[node].used;
    }

    boost::container::vector<Node, VectorAllocator<Node>> mNodes; // node 0 the root, once any node exists
    std::map<Key, std::int32_t, Less, motion::allocator<std::pair<const Key, std::int32_t>>> mChildren;
    std::size_t mRecordCount = 0;
};
