#include "server/answer_reader.h"

#include <tinyxml2.h>

#include <algorithm>
#include <map>

#include "server/markup_walker.h"

namespace server {

namespace {

constexpr std::string_view kOpen = "<zekCom";
// Debug output is short: only the first openings are candidates, as they always were.
constexpr std::size_t kMaxStarts = 16;
constexpr std::size_t kNoEnd = std::string_view::npos;
// Below the XML reader's own depth limit (100), with room for the levels that an outline cuts away.
constexpr std::size_t kDeepestOutline = 90;

bool endsName(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    const char c = text[at];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The next position from `from` on where a "<zekCom" tag (not "<zekComX") begins; npos if none.
std::size_t nextOpening(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find(kOpen, from); at != std::string_view::npos; at = text.find(kOpen, at + 1))
        if (endsName(text, at + kOpen.size())) return at;
    return std::string_view::npos;
}

// Hands accept the complete zekCom elements in the order the reader has always tried them, the first
// openings first, until accept takes one. One walk decides every opening it passes in element content
// (closed there, or left open when the walk failed), so the markup is walked about once.
bool forEachCandidate(std::string_view text, AnswerReadWork* work,
                      const std::function<bool(std::size_t begin, std::size_t end)>& accept) {
    std::vector<std::size_t> openings;
    for (std::size_t at = nextOpening(text, 0); at != std::string_view::npos && openings.size() < kMaxStarts;
         at = nextOpening(text, at + 1))
        openings.push_back(at);
    std::map<std::size_t, std::size_t> decided;  // opening -> end of its element, or kNoEnd
    const ElementVisitor remember = [&](const ElementSpan& element) {
        if (std::binary_search(openings.begin(), openings.end(), element.begin))
            decided.emplace(element.begin, element.end);
        return true;
    };
    const KnownElements earlier = [&decided](std::size_t begin) -> std::optional<std::size_t> {
        const auto found = decided.find(begin);
        if (found == decided.end()) return std::nullopt;
        return found->second;
    };
    for (const std::size_t at : openings) {
        std::size_t end = kNoEnd;
        if (const auto known = decided.find(at); known != decided.end()) {
            end = known->second;
        } else {
            const WalkResult walked = walkElement(text, at, remember, earlier);
            if (work != nullptr) work->bytesWalked += walked.stop - at;
            if (walked.end == WalkEnd::complete) end = walked.stop;
        }
        if (end != kNoEnd && accept(at, end)) return true;
    }
    return false;
}

// Whether the text walks as a whole document with a top-level zekCom element.
bool mayBeCleanDocument(std::string_view text, AnswerReadWork* work) {
    bool found = false;
    const WalkResult walked = walkDocument(text, [&found](const ElementSpan& element) {
        found = found || (element.depth == 0 && element.end != kNoEnd && element.name == "zekCom");
        return true;
    });
    if (work != nullptr) work->bytesWalked += walked.stop;
    return walked.end == WalkEnd::complete && found;
}

void count(AnswerReadWork* work, std::size_t bytes) {
    if (work == nullptr) return;
    ++work->parses;
    work->bytesParsed += bytes;
}

}  // namespace

const tinyxml2::XMLElement* readFirstZekCom(const std::string& text, tinyxml2::XMLDocument& document,
                                            AnswerReadWork* work) {
    const auto parse = [&](std::size_t begin, std::size_t end) -> const tinyxml2::XMLElement* {
        count(work, end - begin);
        if (document.Parse(text.data() + begin, end - begin) != tinyxml2::XML_SUCCESS) return nullptr;
        return document.FirstChildElement("zekCom");
    };
    // A clean document (declaration and byte-order mark included) is read as it stands.
    const tinyxml2::XMLElement* root = parse(0, text.size());
    if (root == nullptr)
        forEachCandidate(text, work, [&](std::size_t begin, std::size_t end) {
            root = parse(begin, end);
            return root != nullptr;
        });
    if (root == nullptr) document.Clear();
    return root;
}

AnswerOutline::AnswerOutline(const std::string& text, AnswerReadWork* work)
    : text_(text),
      work_(work),
      outline_(std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::COLLAPSE_WHITESPACE)),
      scratch_(std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::COLLAPSE_WHITESPACE)) {
    // The whole text is read as a document only when it can give an element: a walk is cheap, and a
    // document cut into pieces two levels down is not when a wrapper holds the answer a level deeper.
    if (mayBeCleanDocument(text_, work_) && readOutline(0, text_.size(), true)) return;
    if (forEachCandidate(text_, work_, [this](std::size_t begin, std::size_t end) {
            return readOutline(begin, end, false);
        }))
        return;
    root_ = nullptr;
    outline_->Clear();
}

AnswerOutline::~AnswerOutline() = default;

// Reads the text between begin and end (the whole text as a document, or one zekCom element) as the XML
// reader would read it whole, in pieces: the elements two levels down are cut out and each read on its own,
// the rest (the outline) is read at once. Both must be well formed, as the whole would have to be.
bool AnswerOutline::readOutline(std::size_t begin, std::size_t end, bool wholeDocument) {
    root_ = nullptr;
    readWhole_ = false;
    rootChildren_.clear();
    middles_.clear();
    std::string outlineText;
    std::size_t copied = begin;
    std::size_t deepest = 0;
    const ElementVisitor cut = [&](const ElementSpan& element) {
        if (element.end == kNoEnd) return true;
        deepest = std::max(deepest, element.depth);
        if (element.depth == 1) middles_.push_back({element.begin, element.end});
        if (element.depth != 2) return true;
        outlineText.append(text_, copied, element.begin - copied);
        copied = element.end;
        count(work_, element.end - element.begin);
        return scratch_->Parse(text_.data() + element.begin, element.end - element.begin) ==
               tinyxml2::XML_SUCCESS;
    };
    const WalkResult walked = wholeDocument ? walkDocument(text_, cut) : walkElement(text_, begin, cut);
    if (work_ != nullptr) work_->bytesWalked += walked.stop - begin;
    scratch_->Clear();
    if (walked.end != WalkEnd::complete) return false;
    // Read whole, the XML reader would stop at the depth it allows: so deep an element is read whole too.
    if (deepest >= kDeepestOutline) return readWhole(begin, wholeDocument ? text_.size() : end);
    outlineText.append(text_, copied, (wholeDocument ? walked.stop : end) - copied);
    // The reader ends a document at a closing tag of no element; the text before it must be followed by one.
    if (wholeDocument && walked.stop < text_.size()) outlineText += "</end>";
    count(work_, outlineText.size());
    if (outline_->Parse(outlineText.data(), outlineText.size()) != tinyxml2::XML_SUCCESS) return false;
    root_ = outline_->FirstChildElement("zekCom");
    if (root_ == nullptr) return false;

    // The outline's second-level elements are the walk's, in the same order.
    std::size_t seen = 0;
    std::size_t rootFirst = 0;
    for (const tinyxml2::XMLElement* top = outline_->FirstChildElement(); top != nullptr;
         top = top->NextSiblingElement()) {
        if (top == root_) rootFirst = seen;
        for (const tinyxml2::XMLElement* child = top->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            ++seen;
    }
    // Never expected: read the element whole rather than guess which piece belongs where.
    if (seen != middles_.size()) return readWhole(begin, wholeDocument ? text_.size() : end);
    std::size_t index = rootFirst;
    for (const tinyxml2::XMLElement* child = root_->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        rootChildren_.emplace_back(child, middles_[index++]);
    middles_.clear();
    return true;
}

bool AnswerOutline::readWhole(std::size_t begin, std::size_t end) {
    root_ = nullptr;
    middles_.clear();
    rootChildren_.clear();
    readWhole_ = true;
    count(work_, end - begin);
    if (outline_->Parse(text_.data() + begin, end - begin) != tinyxml2::XML_SUCCESS) return false;
    root_ = outline_->FirstChildElement("zekCom");
    return root_ != nullptr;
}

void AnswerOutline::forEachChildOf(
    const tinyxml2::XMLElement* child, std::string_view name,
    const std::function<bool(const tinyxml2::XMLElement& element)>& visit) const {
    if (root_ == nullptr || child == nullptr) return;
    const std::string wanted(name);
    if (readWhole_) {
        for (const tinyxml2::XMLElement* element = child->FirstChildElement(wanted.c_str());
             element != nullptr; element = element->NextSiblingElement(wanted.c_str()))
            if (!visit(*element)) return;
        return;
    }
    const Span* span = nullptr;
    for (const auto& [element, where] : rootChildren_)
        if (element == child) span = &where;
    if (span == nullptr) return;
    (void)walkElement(text_.substr(0, span->end), span->begin, [&](const ElementSpan& element) {
        if (element.end == kNoEnd || element.depth != 1 || element.name != name) return true;
        count(work_, element.end - element.begin);
        if (scratch_->Parse(text_.data() + element.begin, element.end - element.begin) !=
            tinyxml2::XML_SUCCESS)
            return true;  // read well when the outline was made: not expected
        const tinyxml2::XMLElement* read = scratch_->FirstChildElement();
        return read == nullptr || visit(*read);
    });
    scratch_->Clear();
}

}  // namespace server
