#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <gumbo.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// HTML read the way a browser reads it (gumbo's HTML5 tree construction), and
// the walks over the tree that the readers of received HTML in this folder
// (HtmlCleaner, HtmlText) share. The one place gumbo is set up and freed.
namespace Gumbo {

// A parsed document; it owns the tree its nodes point into. The text must
// outlive it: the tree points into it too.
//
// The parser's time grows with the number of elements open at once times the
// number of tags; markup that would keep more than a few hundred open is read
// as text from the tag that opens one too many (its elements that begin a
// line still begin one), so that no input holds the parser for long.
class Document
{
public:
    explicit Document(QByteArrayView utf8);

    // The html element; nullptr when the parser gave nothing back.
    const GumboNode *root() const { return m_output ? m_output->root : nullptr; }

private:
    struct Deleter
    {
        void operator()(GumboOutput *output) const;
    };
    QByteArray m_bounded; // the markup parsed when it is not the given one
    std::unique_ptr<GumboOutput, Deleter> m_output;
};

// The children of an element, for a range-for.
class Children
{
public:
    explicit Children(const GumboNode *element)
        : m_children(element->v.element.children)
    {
    }

    class Iterator
    {
    public:
        Iterator(const GumboVector &children, unsigned index)
            : m_children(&children)
            , m_index(index)
        {
        }
        const GumboNode *operator*() const { return static_cast<const GumboNode *>(m_children->data[m_index]); }
        Iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_index != other.m_index; }

    private:
        const GumboVector *m_children;
        unsigned m_index;
    };

    Iterator begin() const { return {m_children, 0}; }
    Iterator end() const { return {m_children, m_children.length}; }
    bool isEmpty() const { return m_children.length == 0; }
    const GumboNode *first() const { return *begin(); }

private:
    const GumboVector &m_children;
};

// Text, or the white space between elements.
inline bool isText(const GumboNode *node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE;
}

inline bool isElement(const GumboNode *node, GumboTag tag)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// Visits the descendants of element depth first, without recursion: received
// markup may nest without limit. enter(node) is called for every child in
// document order and returns the State to go into the child's children with,
// or nothing to pass over them (it must return nothing for a node that is not
// an element). leave(state) is called once the children of a node entered
// with that state are done, and last for element itself, entered with state.
template <typename State, typename Enter, typename Leave>
void walk(const GumboNode *element, State state, Enter &&enter, Leave &&leave)
{
    struct Level
    {
        const GumboVector *children;
        unsigned next;
        State state;
    };
    std::vector<Level> levels;
    levels.push_back({&element->v.element.children, 0, std::move(state)});
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.children->length) {
            State done = std::move(level.state);
            levels.pop_back();
            leave(done);
            continue;
        }
        const auto *node = static_cast<const GumboNode *>(level.children->data[level.next++]);
        if (std::optional<State> inner = enter(node))
            levels.push_back({&node->v.element.children, 0, std::move(*inner)});
    }
}

} // namespace Gumbo
