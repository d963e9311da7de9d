/*
 * Checks how XML text from outside is repaired and parsed. One test feeds hand-picked texts to the
 * parsing function and compares root tag and name, or expects a null result. The other gives fixed
 * and random byte strings to the UTF-8 repair and compares the outcome with Python's decoder.
 * Those strings travel to a child process and back through two binary files, as length-prefixed
 * records in the same order.
 */
#include <gtest/gtest.h>
#include "SafeXml.h"

#include <random>

TEST (OutsideXml, ParsesWhatTheWriterWritesAndRefusesWhatTrapsTheParser)
{
    // A null rootTag means the text must be refused; a null name means that attribute is not
    // checked.
    struct Case { const char* what; std::string text; const char* rootTag; const char* name = nullptr; };
    const Case cases[] = {
        { "declaration, CR LF", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Pad index=\"1\"/>\r\n", "Pad" },
        { "byte-order mark", "\xef\xbb\xbf<Pelmora name=\"x\"/>", "Pelmora", "x" },
        { "no declaration", "  <Pelmora/>", "Pelmora" },
        // Found by fuzzing: text around a processing instruction inside an element
        // loops the framework's parser for ever.
        { "instruction between texts", "<a>x<?p?>y</a>", nullptr },
        { "second declaration", "<?xml version=\"1.0\"?><a>\n<?xml version=\"1.0\"?>\nz</a>", nullptr },
        { "empty", "", nullptr },
        // Bytes that are not UTF-8 read as replacement characters; the parser
        // would step over them blindly, past a closing quote or the end.
        { "Latin-1 name", "<Pelmora name=\"Caf\xe9\" bpm=\"120\"/>", "Pelmora", "Caf\xef\xbf\xbd" },
        { "lead byte before the quote", "<a name=\"x\xe2\" b=\"1\"/>", "a", "x\xef\xbf\xbd" },
        { "cut multi-byte sequence", "<a name=\"\xf4", nullptr },
        { "cut sequence after the root", "<a name=\"q\"/>\xe2\x82", "a", "q" },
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
            if (c.name != nullptr)
                EXPECT_EQ (xml->getStringAttribute ("name"), juce::String::fromUTF8 (c.name)) << c.what;
        }
    }
}

// Every byte string comes out as Python's own decoder reads it with replacement
// characters (one per maximal ill-formed part).
TEST (OutsideXml, InvalidUtf8IsReplacedAsPythonDecodesIt)
{
    // C0 AF, an overlong form, becomes two replacement characters and ED A0 80, a surrogate,
    // three. The cut E2 82 becomes a single one, since its bytes are a valid beginning.
    std::vector<std::string> inputs = { "plain", "\xe9", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf0\x9f\x98\x80",
                                        "\xf4\x90\x80\x80", "\xe2\x82\xacx\x80\xff", "\xf0\x9f\x98" };
    // The fixed seed gives the same strings on every run, so a failure can be repeated.
    std::mt19937 random (7);
    // Bytes at the edges of the UTF-8 ranges, where the rules change: after E0 the second byte
    // starts at A0, after ED it ends at 9F. Evenly spread bytes would seldom form such near
    // misses.
    const unsigned char pool[] = { 'a', 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0,
                                   0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff };
    for (int i = 0; i < 3000; ++i)
    {
        std::string s;
        for (int n = (int) (random() % 9); --n >= 0;)
            s += (char) pool[random() % sizeof (pool)];
        inputs.push_back (s);
    }

    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("PELMORA_DATA_ROOT", "/tmp"));
    const auto in = folder.getChildFile ("utf8-inputs.bin"), out = folder.getChildFile ("utf8-python.bin");
    {
        // FileOutputStream appends to an existing file, so records of an earlier run would
        // otherwise come first.
        in.deleteFile();
        juce::FileOutputStream stream (in);
        ASSERT_TRUE (stream.openedOk());
        for (const auto& s : inputs)
        {
            stream.writeInt ((int) s.size());
            stream.write (s.data(), s.size());
        }
    }
    const juce::String script = "import struct, sys\n"
                                "data = open(sys.argv[1], 'rb').read()\n"
                                "out = open(sys.argv[2], 'wb')\n"
                                "i = 0\n"
                                "while i < len(data):\n"
                                "    n = struct.unpack('<i', data[i:i + 4])[0]\n"
                                "    s = data[i + 4:i + 4 + n].decode('utf-8', 'replace').encode('utf-8')\n"
                                "    out.write(struct.pack('<i', len(s)) + s)\n"
                                "    i += 4 + n\n";
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { PELMORA_PYTHON, "-c", script, in.getFullPathName(), out.getFullPathName() }));
    // Drains the output before waiting, because a long error trace could otherwise fill the pipe
    // and block the process.
    const auto log = python.readAllProcessOutput();
    ASSERT_TRUE (python.waitForProcessToFinish (30000) && python.getExitCode() == 0) << log;

    juce::MemoryBlock expected;
    ASSERT_TRUE (out.loadFileAsData (expected));
    // Reads the loaded bytes in place without copying, so the memory block has to outlive the
    // stream.
    juce::MemoryInputStream stream (expected, false);
    for (const auto& s : inputs)
    {
        const int n = stream.readInt();
        std::string reference ((size_t) n, '\0');
        ASSERT_EQ (stream.read (reference.data(), n), n);
        std::string repaired;
        const bool replaced = replaceInvalidUtf8 (s.data(), s.size(), repaired);
        // The repaired text counts when the function returns true; otherwise the input itself must
        // already equal the reference.
        EXPECT_EQ (replaced ? repaired : s, reference) << juce::String::toHexString (s.data(), (int) s.size());
        EXPECT_EQ (replaced, reference != s);
    }
}
