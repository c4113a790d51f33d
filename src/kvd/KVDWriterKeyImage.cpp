// The key dictionary as the writer lays it out: a double-array trie over
// the bytes of the names, each name ended by a transition on the byte 0
// whose slot holds the key index, and a tail list from key index to that
// terminal slot.
#include "kvd/KVDWrite.h"
#include "kvd/KVDWriterObject.h"

#include <algorithm>

struct KVDWriterObject::KeyTrie {
    // A range of names still to be placed below a slot.
    struct Pending {
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
        kvd_u32 parent;
    };

    std::vector<const std::string*> names; // ascending byte order
    std::vector<kvd_u32> base{0};
    std::vector<kvd_u32> check{0};
    std::vector<kvd_u32> tail;
    std::vector<unsigned char> used{1};
    std::size_t unusedStartIndex[256];
    // Ranges are placed depth first in ascending byte order, through this
    // stack rather than by recursion, so long names cannot exhaust the
    // call stack.
    std::vector<Pending> pending;

    KeyTrie() { std::fill(std::begin(unusedStartIndex), std::end(unusedStartIndex), std::size_t(1)); }

    // The byte of a name at a depth; the terminating zero follows the last
    // character.
    unsigned byteAt(std::size_t name, std::size_t depth) const
    {
        const std::string& text = *names[name];
        return depth < text.size() ? (unsigned char)text[depth] : 0u;
    }

    // A slot at or beyond the end of the arrays is free.
    bool isUsed(std::size_t slot) const { return slot < used.size() && used[slot]; }

    std::size_t freeSlot(unsigned c)
    {
        std::size_t y = unusedStartIndex[c];
        while (isUsed(y + c)) {
            ++y;
        }
        unusedStartIndex[c] = y;
        return y;
    }

    void grow(std::size_t size)
    {
        if (base.size() < size) {
            base.resize(size, 0);
            check.resize(size, 0);
            used.resize(size, 0);
        }
    }

    void link(kvd_u32 parent, std::size_t y, unsigned c)
    {
        check[y + c] = parent;
        used[y + c] = 1;
    }

    // The name that ends at slot y gets the next key index.
    void terminal(std::size_t y)
    {
        base[y] = (kvd_u32)tail.size();
        tail.push_back((kvd_u32)y);
    }
};

void KVDWriterObject::createKeyImage(const KeyMap& keys, std::vector<unsigned char>& out)
{
    KeyTrie trie;
    trie.names.reserve(keys.size());
    for (const auto& key : keys) {
        trie.names.push_back(&key.first);
    }
    trie.pending.push_back({0, trie.names.size(), 0, 0});
    while (!trie.pending.empty()) {
        KeyTrie::Pending range = trie.pending.back();
        trie.pending.pop_back();
        buildDoubleArray(trie, range.begin, range.end, range.depth, range.parent);
    }
    append_array_structure(out, trie.base);
    append_array_structure(out, trie.check);
    append_array_structure(out, trie.tail);
}

void KVDWriterObject::buildDoubleArray(KeyTrie& trie, std::size_t begin, std::size_t end, std::size_t depth,
                                       kvd_u32 parent)
{
    if (begin == end) {
        return;
    }
    // While every name of the range has the same byte here, one transition.
    while (trie.byteAt(begin, depth) == trie.byteAt(end - 1, depth)) {
        unsigned c = trie.byteAt(begin, depth);
        std::size_t y = trie.freeSlot(c);
        trie.grow(y + c + 1);
        trie.base[parent] = (kvd_u32)y;
        trie.link(parent, y, c);
        if (c == 0) {
            trie.terminal(y);
            return;
        }
        parent = (kvd_u32)(y + c);
        ++depth;
    }

    // The names differ here: the distinct bytes, ascending, with their
    // sub-ranges (the names are sorted, so each sub-range is contiguous).
    struct Branch {
        unsigned c;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Branch> branches;
    for (std::size_t i = begin; i < end; ++i) {
        unsigned c = trie.byteAt(i, depth);
        if (branches.empty() || branches.back().c != c) {
            branches.push_back({c, i, i + 1});
        } else {
            branches.back().end = i + 1;
        }
    }

    std::size_t y = 1;
    for (const Branch& branch : branches) {
        y = std::max(y, trie.freeSlot(branch.c));
    }
    for (;;) {
        bool clash = std::any_of(branches.begin(), branches.end(),
                                 [&](const Branch& branch) { return trie.isUsed(y + branch.c); });
        if (!clash) {
            break;
        }
        ++y;
    }
    trie.grow(y + branches.back().c + 1);
    trie.base[parent] = (kvd_u32)y;
    for (const Branch& branch : branches) {
        trie.link(parent, y, branch.c);
    }

    // The byte 0 sorts first: the name that ends here takes its index now;
    // the other sub-ranges follow in ascending order of their bytes.
    std::size_t first = 0;
    if (branches.front().c == 0) {
        trie.terminal(y);
        first = 1;
    }
    for (std::size_t i = branches.size(); i-- > first;) {
        const Branch& branch = branches[i];
        trie.pending.push_back({branch.begin, branch.end, depth + 1, (kvd_u32)(y + branch.c)});
    }
}
