#include "server/answer_reader.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

using server::AnswerOutline;
using server::AnswerReadWork;

// The id of the resp element the reader found; "none" without a zekCom element, "no resp" without resp.
std::string foundId(const tinyxml2::XMLElement* root) {
    if (root == nullptr) return "none";
    const tinyxml2::XMLElement* resp = root->FirstChildElement("resp");
    if (resp == nullptr) return "no resp";
    const char* id = resp->Attribute("id");
    return id != nullptr ? id : "";
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

const std::string kGood = "<zekCom><resp id=\"1\"><file fileid=\"a\"/></resp></zekCom>";

// The whole reader and the outline reader pick the same element, wherever it sits.
TEST(AnswerReaderTest, BothReadersFindTheFirstCompleteElement) {
    struct Case {
        std::string text;
        const char* id;
    };
    const Case cases[] = {
        {kGood, "1"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n" + kGood + "\n", "1"},
        {"debug <zekCom> line\n" + kGood + "\ntrailing <zekCom", "1"},
        {"<!-- <zekCom><resp id=\"2\"/></zekCom> -->" + kGood,
         "1"},  // a clean document: the comment is no element
        {"x<!-- <zekCom><resp id=\"2\"/></zekCom> -->" + kGood + "x",
         "2"},  // not clean: the first opening counts
        {"<zekCom><resp id=\"1\"/><!-- </zekCom> --></zekCom>x", "1"},
        {"<zekCom><resp id=\"1\" a=\"</zekCom>\"/></zekCom>x", "1"},
        {"<zekCom><resp id=\"1\"><![CDATA[</zekCom>]]></resp></zekCom>x", "1"},
        {"<zekCom><zekCom><resp id=\"2\"/></zekCom><resp id=\"1\"/></zekCom>x", "1"},
        {"<zekCom><a></zekCom><zekCom><resp id=\"2\"/></zekCom>", "2"},   // the first is broken
        {"<zekCom><zekCom><resp id=\"2\"/></zekCom>", "2"},               // the first never closes
        {"<zekCom a=b><zekCom><resp id=\"2\"/></zekCom></zekCom>", "2"},  // the first is malformed
        {"<zekCom><resp id=\"3\" id=\"3\"/></zekCom>" + kGood, "1"},      // attribute twice: the next one
        {"<a><zekCom><resp id=\"2\"/></zekCom></a>", "2"},                // clean, but no top-level zekCom
        {kGood + "</x> <<< trailing", "1"},  // the reader stops at a stray end tag
        {"x<zekCom/>" + kGood, "no resp"},
        {"<zekComX/>" + kGood + "x", "1"},
        {"junk <zekCom><resp id=\"1\"", "none"},
        {"", "none"},
        {"<zekCom><resp id=\"1\"><file fileid=\"a\"><b></file></resp></zekCom>", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tinyxml2::XMLDocument document(true, tinyxml2::COLLAPSE_WHITESPACE);
        EXPECT_EQ(foundId(server::readFirstZekCom(c.text, document)), c.id);
        const AnswerOutline outline(c.text);
        EXPECT_EQ(foundId(outline.root()), c.id);
    }
}

// Hostile answers of many openings and closings: the reader parses at most twice and walks the markup
// about once, however many candidates there are.
TEST(AnswerReaderTest, ManyOpeningsAndClosingsCostOneWalk) {
    const std::string filler(std::size_t{8} << 20, 'x');
    struct Case {
        const char* name;
        std::string text;
        const char* id;
        std::size_t parses;  // at most
    };
    const Case cases[] = {
        {"16 openings, an unclosed element, 32 closings",
         "debug " + repeat("<zekCom>", 16) + "<resp id=\"1\"/><a>" + filler + repeat("</zekCom>", 32), "none",
         1},
        {"15 openings that never close, then the answer",
         repeat("<zekCom>", 15) + filler + "<zekCom><resp id=\"1\"/></zekCom>", "1", 2},
        {"the answer, then closings and openings in debug output",
         kGood + repeat("</zekCom><zekCom>", 1000) + filler, "1", 2},
        {"16 nested elements around the answer",
         "x<zekCom><resp id=\"1\"/>" + repeat("<zekCom>", 15) + filler + repeat("</zekCom>", 16) + "x", "1",
         2},
        {"openings inside attribute values", "x" + repeat("<zekCom a=\"<zekCom>\">", 16) + filler, "none", 1},
        {"openings inside broken tags", repeat("<zekCom><ze<rom><res<a><p hd", std::size_t{300} * 1000),
         "none", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerReadWork work;
        tinyxml2::XMLDocument document;
        EXPECT_EQ(foundId(server::readFirstZekCom(c.text, document, &work)), c.id);
        EXPECT_LE(work.parses, c.parses);
        EXPECT_LE(work.bytesParsed, 2 * c.text.size());
        EXPECT_LE(work.bytesWalked, 2 * c.text.size());

        AnswerReadWork outlineWork;
        const AnswerOutline outline(c.text, &outlineWork);
        EXPECT_EQ(foundId(outline.root()), c.id);
        EXPECT_LE(outlineWork.bytesParsed, 3 * c.text.size());
        EXPECT_LE(outlineWork.bytesWalked, 4 * c.text.size());
    }
}

// A large catalogue is read one entry at a time: each entry is parsed twice (checked, then handed on)
// and the outline holds none of them.
TEST(AnswerReaderTest, OutlineHandsOnEveryEntryOnce) {
    constexpr std::size_t kEntries = 100000;
    const std::string answer = "debug: answering <zekCom> request\n<zekCom><resp id=\"1\"><loc p=\"A\"/>" +
                               repeat("<file fileid=\"7\" name=\"n\"/>\n<other/>", kEntries) +
                               "</resp></zekCom>\n<!-- done -->debug: done <zekCom\n";
    AnswerReadWork work;
    const AnswerOutline outline(answer, &work);
    ASSERT_EQ(foundId(outline.root()), "1");
    const tinyxml2::XMLElement* resp = outline.root()->FirstChildElement("resp");
    EXPECT_EQ(resp->FirstChildElement(), nullptr) << "the outline holds no entries";
    std::size_t files = 0;
    std::vector<std::string> locations;
    outline.forEachChildOf(resp, "file", [&](const tinyxml2::XMLElement& file) {
        files += std::string(file.Attribute("fileid")) == "7" ? 1 : 0;
        return true;
    });
    outline.forEachChildOf(resp, "loc", [&](const tinyxml2::XMLElement& loc) {
        locations.emplace_back(loc.Attribute("p"));
        return true;
    });
    EXPECT_EQ(files, kEntries);
    EXPECT_EQ(locations, std::vector<std::string>{"A"});
    EXPECT_LE(work.bytesParsed, 3 * answer.size());
    EXPECT_LE(work.bytesWalked, 4 * answer.size());

    std::size_t visited = 0;
    outline.forEachChildOf(resp, "file", [&](const tinyxml2::XMLElement&) { return ++visited < 3; });
    EXPECT_EQ(visited, 3u) << "the walk stops when asked";
}

}  // namespace
