// Finds the answer document inside what the server sent: the first complete top-level zekCom element,
// wherever debug output, a declaration, a byte-order mark or trailing text sit around it. The work is linear
// in the answer's size: one walk over the markup finds the element, and the XML reader reads it once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace server {

// What a read cost, for tests that keep it in proportion to the answer.
struct AnswerReadWork {
    std::size_t parses = 0;       // texts handed to the XML reader
    std::size_t bytesParsed = 0;  // their total size
    std::size_t bytesWalked = 0;  // markup walked to find element ends
};

// Parses into document and returns its zekCom element, or nullptr when the text holds no complete one.
const tinyxml2::XMLElement* readFirstZekCom(const std::string& text, tinyxml2::XMLDocument& document,
                                            AnswerReadWork* work = nullptr);

// The same element as readFirstZekCom finds, read without holding its whole tree: the outline holds the
// element and its children, and the children's children (a catalogue's entries) are read one at a time.
// Memory stays in proportion to one entry, not to the answer.
class AnswerOutline {
public:
    explicit AnswerOutline(const std::string& text, AnswerReadWork* work = nullptr);
    ~AnswerOutline();
    AnswerOutline(const AnswerOutline&) = delete;
    AnswerOutline& operator=(const AnswerOutline&) = delete;

    // The zekCom element, with its child elements but without theirs; nullptr when there is none.
    const tinyxml2::XMLElement* root() const { return root_; }

    // Hands each child element named `name` of `child` (a child element of root()) to visit, each read on
    // its own, in document order, until visit returns false.
    void forEachChildOf(const tinyxml2::XMLElement* child, std::string_view name,
                        const std::function<bool(const tinyxml2::XMLElement& element)>& visit) const;

private:
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    bool readOutline(std::size_t begin, std::size_t end, bool wholeDocument);
    bool readWhole(std::size_t begin, std::size_t end);

    std::string_view text_;
    AnswerReadWork* work_;
    std::unique_ptr<tinyxml2::XMLDocument> outline_;
    std::unique_ptr<tinyxml2::XMLDocument> scratch_;
    std::vector<Span> middles_;  // spans of the outline's second-level elements, in document order
    std::vector<std::pair<const tinyxml2::XMLElement*, Span>> rootChildren_;
    const tinyxml2::XMLElement* root_ = nullptr;
    bool readWhole_ = false;  // the outline holds the whole element
};

}  // namespace server
