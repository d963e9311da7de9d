#include <gtest/gtest.h>
#include "SafeXml.h"

TEST (OutsideXml, ParsesWhatTheWriterWritesAndRefusesWhatTrapsTheParser)
{
    struct Case { const char* what; std::string text; const char* rootTag; };
    const Case cases[] = {
        { "declaration, CR LF", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Pad index=\"1\"/>\r\n", "Pad" },
        { "byte-order mark", "\xef\xbb\xbf<Pelmora name=\"x\"/>", "Pelmora" },
        { "no declaration", "  <Pelmora/>", "Pelmora" },
        // Found by fuzzing: text around a processing instruction inside an element
        // loops the framework's parser for ever.
        { "instruction between texts", "<a>x<?p?>y</a>", nullptr },
        { "second declaration", "<?xml version=\"1.0\"?><a>\n<?xml version=\"1.0\"?>\nz</a>", nullptr },
        { "cut multi-byte sequence", "<a b=\"\xf4", nullptr },
        { "empty", "", nullptr },
    };
    for (const auto& c : cases)
    {
        auto xml = parseOutsideXml (c.text.data(), c.text.size());
        if (c.rootTag == nullptr)
            EXPECT_EQ (xml, nullptr) << c.what;
        else
        {
            ASSERT_NE (xml, nullptr) << c.what;
            EXPECT_EQ (xml->getTagName(), c.rootTag) << c.what;
        }
    }
}
