/*
 * Scans markup for element tags without building a tree, checking that tags nest and match. Each
 * finished element goes to a visitor as its start, end, depth and name. walkFrom loops over '<'
 * positions, skipping comments, CDATA, processing instructions and declarations by their end
 * marks, and has readTag classify element tags. A stack of open elements records where each began.
 * On failure the walk returns a WalkEnd and position after first reporting every still-open
 * element with end npos. walkElement stops after one element and may skip nested ones that a
 * KnownElements callback has already measured; walkDocument walks the whole text.
 */
#include "server/markup_walker.h"

#include <vector>

namespace server {

namespace {

// Bytes from 0x80 up count as name bytes, so UTF-8 names pass without decoding.
bool isNameStart(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_';
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

struct Tag {
    // unfinished means the text ran out inside the tag, so more text might complete it. broken
    // means the bytes at hand can never form a tag and is the default every early return keeps.
    enum Kind { opening, selfClosed, closing, broken, unfinished } kind = broken;
    std::string_view name;
    std::size_t end = 0;  // one past its '>'
};

// The element tag at `at` read by the XML reader's rules: blanks may follow '<', attributes are
// name = "value" or 'value', and the tag ends with '>' or "/>". Anything else breaks it.
Tag readTag(std::string_view text, std::size_t at) {
    Tag tag;
    // at points at '<'. Blanks before the name or '/' are accepted, so "< /a>" reads as a closing
    // tag.
    std::size_t p = skipSpace(text, at + 1);
    const bool closing = p < text.size() && text[p] == '/';
    if (closing) ++p;
    tag.name = nameAt(text, p);
    if (tag.name.empty()) {
        // A name missing at the very end of the text is unfinished; any other byte there, e.g.
        // "<1", is broken.
        tag.kind = p >= text.size() ? Tag::unfinished : Tag::broken;
        return tag;
    }
    p += tag.name.size();
    for (;;) {
        p = skipSpace(text, p);
        if (p >= text.size()) break;
        const char c = text[p];
        if (c == '>') {
            tag.kind = closing ? Tag::closing : Tag::opening;
            tag.end = p + 1;
            return tag;
        }
        if (c == '/') {
            if (p + 1 >= text.size()) break;
            // tag.end is set either way, but it is only used for a selfClosed tag.
            tag.kind = text[p + 1] == '>' ? Tag::selfClosed : Tag::broken;  // "</a/>" is an element too
            tag.end = p + 2;
            return tag;
        }
        // Attributes are only stepped over, never kept. A missing '=' or an unquoted value leaves
        // the tag broken.
        if (!isNameStart(static_cast<unsigned char>(c))) return tag;
        p = skipSpace(text, p + nameAt(text, p).size());
        if (p >= text.size()) break;
        if (text[p] != '=') return tag;
        p = skipSpace(text, p + 1);
        if (p >= text.size()) break;
        if (text[p] != '"' && text[p] != '\'') return tag;
        // The value runs to the next quote of the same kind, so '>' inside quotes belongs to it,
        // e.g. a="x>y".
        p = text.find(text[p], p + 1);
        if (p == std::string_view::npos) break;
        ++p;
    }
    // Reached only when the text ends inside the tag.
    tag.kind = Tag::unfinished;
    return tag;
}

// One past `closing` found from `from`; npos if none.
std::size_t pastClosing(std::string_view text, std::size_t from, std::string_view closing) {
    const std::size_t at = text.find(closing, from);
    return at == std::string_view::npos ? at : at + closing.size();
}

struct OpenElement {
    std::size_t begin;
    std::string_view name;
};

// Tells the visitor of the elements left open by a walk that failed at `stop`, outermost first.
WalkResult abandon(WalkEnd end, std::size_t stop, std::vector<OpenElement>& open,
                   const ElementVisitor& visit) {
    // Depth is the stack index. The visitor's answers are ignored because the walk has already
    // failed.
    if (visit)
        for (std::size_t depth = 0; depth < open.size(); ++depth)
            (void)visit(ElementSpan{open[depth].begin, std::string_view::npos, depth, open[depth].name});
    open.clear();
    return {end, stop};
}

// The walk of both forms: `single` stops when the first element closes.
WalkResult walkFrom(std::string_view text, std::size_t from, bool single, const ElementVisitor& visit,
                    const KnownElements& known) {
    std::vector<OpenElement> open;
    std::size_t at = from;
    for (;;) {
        // Once the stack is empty again after the first step, a single walk ends there; at != from
        // keeps it from ending before anything is read.
        if (single && open.empty() && at != from) return {WalkEnd::complete, at};
        const std::size_t tag = text.find('<', at);
        // A single walk that runs out of text is always unfinished. A document is complete only
        // when every element is closed.
        if (tag == std::string_view::npos)
            return open.empty() && !single ? WalkResult{WalkEnd::complete, text.size()}
                                           : abandon(WalkEnd::unfinished, text.size(), open, visit);
        // Comments, CDATA, processing instructions and '<!' declarations are skipped whole. A
        // missing end mark leaves next at npos, and the walk ends unfinished.
        std::size_t next = std::string_view::npos;
        if (startsWith(text, tag, "<!--")) {
            next = pastClosing(text, tag + 4, "-->");
        } else if (startsWith(text, tag, "<![CDATA[")) {
            next = pastClosing(text, tag + 9, "]]>");
        } else if (startsWith(text, tag, "<?")) {
            next = pastClosing(text, tag + 2, "?>");
        } else if (startsWith(text, tag, "<!")) {
            next = pastClosing(text, tag + 2, ">");
        } else {
            // known is asked only about tags after from, never about the element being walked
            // itself. It returns the end found before, npos for one that failed, or nullopt to
            // read the tag now.
            if (const std::optional<std::size_t> end = tag != from && known ? known(tag) : std::nullopt) {
                // An element met before: it fails here as it failed then, or is stepped over whole.
                if (*end == std::string_view::npos) return abandon(WalkEnd::broken, tag, open, visit);
                if (visit &&
                    !visit(ElementSpan{tag, *end, open.size(), nameAt(text, skipSpace(text, tag + 1))}))
                    return abandon(WalkEnd::broken, tag, open, visit);
                at = *end;
                continue;
            }
            const Tag read = readTag(text, tag);
            switch (read.kind) {
                case Tag::unfinished:
                    return abandon(WalkEnd::unfinished, text.size(), open, visit);
                case Tag::broken:
                    return abandon(WalkEnd::broken, tag, open, visit);
                case Tag::opening:
                    open.push_back({tag, read.name});
                    break;
                case Tag::selfClosed:
                    if (visit && !visit(ElementSpan{tag, read.end, open.size(), read.name}))
                        return abandon(WalkEnd::broken, tag, open, visit);
                    break;
                case Tag::closing: {
                    // A closing tag with nothing open ends the walk as complete at that tag,
                    // without consuming it.
                    if (open.empty()) return {WalkEnd::complete, tag};  // the reader ends the document here
                    // Mismatched names, e.g. "<a></b>", break the walk at the closing tag.
                    if (read.name != open.back().name) return abandon(WalkEnd::broken, tag, open, visit);
                    // Depth is taken before the pop, so an outermost element has depth 0, as in
                    // abandon.
                    const ElementSpan element{open.back().begin, read.end, open.size() - 1, read.name};
                    open.pop_back();
                    // Elements are reported only when closed, so inner ones come before outer
                    // ones. A false answer breaks the walk at this tag.
                    if (visit && !visit(element)) return abandon(WalkEnd::broken, tag, open, visit);
                    break;
                }
            }
            next = read.end;
        }
        if (next == std::string_view::npos) return abandon(WalkEnd::unfinished, text.size(), open, visit);
        at = next;
    }
}

}  // namespace

std::string_view nameAt(std::string_view text, std::size_t at) {
    // Returns a view into text, empty when no name starts at `at`; e.g. "ab-1 c" at 0 gives
    // "ab-1".
    if (at >= text.size() || !isNameStart(static_cast<unsigned char>(text[at]))) return {};
    std::size_t end = at + 1;
    while (end < text.size() && isNameChar(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(at, end - at);
}

WalkResult walkElement(std::string_view text, std::size_t at, const ElementVisitor& visit,
                       const KnownElements& known) {
    return walkFrom(text, at, true, visit, known);
}

WalkResult walkDocument(std::string_view text, const ElementVisitor& visit) {
    // No known callback here, so every tag is read.
    return walkFrom(text, 0, false, visit, {});
}

}  // namespace server
