// Records kept under a path of labels, one node per level of the path: a
// node is found from its parent's node by its own label alone. A walk over
// layers in order, parents before children, thus reaches every layer's node
// with one lookup per layer, where spelling out each layer's whole path
// would cost its depth in labels, once per level.
//
// A label is one level whatever it holds: "/" in a label divides nothing, so
// hostile labels cannot make more nodes than there are levels.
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

    // The node one level below parent with that label; NONE when there is
    // none or parent is NONE.
    std::int32_t Find(std::int32_t parent, const char* label) const
    {
        if (parent == NONE)
            return NONE;
        ++mLabelSearches;
        const auto found = mChildren.find(KeyView{parent, view(label)});
        return found != mChildren.end() ? found->second : NONE;
    }

    // Like Find, the node made when it is missing.
    std::int32_t Insert(std::int32_t parent, const char* label)
    {
        if (parent == NONE)
            return NONE;
        if (mNodes.empty())
            mNodes.emplace_back();
        ++mLabelSearches;
        const KeyView key{parent, view(label)};
        const auto found = mChildren.lower_bound(key);
        if (found != mChildren.end() && !mChildren.key_comp()(key, found->first))
            return found->second;
        const auto node = static_cast<std::int32_t>(mNodes.size());
        mNodes.emplace_back();
        mChildren.emplace_hint(found, Key{parent, motion::string(key.label.data(), key.label.size())}, node);
        return node;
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

    // Find and Insert for one walk over layers whose labels live through the
    // walk: a label text met again under the same parent (many layers name
    // one stored label) is known by its address, and its bytes are not
    // compared again.
    class Walk {
    public:
        explicit Walk(LabelPathTree& tree) : mTree(tree) {}
        std::int32_t Find(std::int32_t parent, const char* label) { return Node(parent, label, false); }
        std::int32_t Insert(std::int32_t parent, const char* label) { return Node(parent, label, true); }

    private:
        std::int32_t Node(std::int32_t parent, const char* label, bool insert)
        {
            const std::pair<std::int32_t, const char*> key(parent, label);
            const auto found = mMet.find(key);
            if (found != mMet.end())
                return found->second;
            const std::int32_t node = insert ? mTree.Insert(parent, label) : mTree.Find(parent, label);
            mMet.emplace(key, node);
            return node;
        }

        using Met = std::pair<const std::pair<std::int32_t, const char*>, std::int32_t>;
        LabelPathTree& mTree;
        std::map<std::pair<std::int32_t, const char*>, std::int32_t, std::less<std::pair<std::int32_t, const char*>>,
                 motion::allocator<Met>>
            mMet;
    };

    // Searches of the tree by label so far.
    std::uint64_t LabelSearches() const { return mLabelSearches; }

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
    bool holds(std::int32_t node) const
    {
        return node >= 0 && static_cast<std::size_t>(node) < mNodes.size() && mNodes[node].used;
    }

    boost::container::vector<Node, VectorAllocator<Node>> mNodes; // node 0 the root, once any node exists
    std::map<Key, std::int32_t, Less, motion::allocator<std::pair<const Key, std::int32_t>>> mChildren;
    std::size_t mRecordCount = 0;
    mutable std::uint64_t mLabelSearches = 0;
};
