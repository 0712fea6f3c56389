// One pass over XML markup that finds where elements begin and end, the way the XML reader nests them
// (comments, CDATA, declarations and quoted attribute values skipped), without building anything. It checks
// only nesting and names; the XML reader still judges each piece it is given.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace server {

struct ElementSpan {
    std::size_t begin = 0;  // the '<' of its opening tag
    std::size_t end = 0;    // one past the '>' of its closing tag (or of the tag that closes itself)
    std::size_t depth = 0;  // 0 for the walked element, or for a top-level element of a walked document
    std::string_view name;
};

enum class WalkEnd {
    complete,    // the element closed, or the document ended with every element closed
    broken,      // a closing tag that closes no open element, or a tag without a name
    unfinished,  // the text ended inside a tag, a comment or an open element
};

// Called for every element as it closes, inner ones first; returning false ends the walk as broken. When a
// walk fails, the elements still open are reported last, outermost first, with end = npos.
using ElementVisitor = std::function<bool(const ElementSpan& element)>;

struct WalkResult {
    WalkEnd end = WalkEnd::unfinished;
    std::size_t stop = 0;  // where the walk stopped: one past the walked element, or where it failed
};

// What an earlier walk learnt of the element that begins at a position: where it ends, npos when it never
// closes well; nullopt when nothing is known. A walk meeting a known element steps over it, or fails with it.
using KnownElements = std::function<std::optional<std::size_t>(std::size_t begin)>;

// Walks the element whose opening tag begins at `at`.
WalkResult walkElement(std::string_view text, std::size_t at, const ElementVisitor& visit,
                       const KnownElements& known = {});

// Walks text as a whole document. As the XML reader does, a closing tag at the top level ends the document
// there; stop tells where.
WalkResult walkDocument(std::string_view text, const ElementVisitor& visit);

// The name at `at` as the XML reader reads element names; empty when none begins there.
std::string_view nameAt(std::string_view text, std::size_t at);

}  // namespace server
