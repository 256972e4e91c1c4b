#include "editor/textcodec.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

// Shift-JIS bytes of a UTF-8 text.
ByteBuffer sjis(const char* utf8)
{
    return qStringToSjis(QString::fromUtf8(utf8));
}
ByteBuffer hex(const char* text)
{
    return ByteBuffer::fromHex(text);
}
ByteBuffer bytes(const char* text, qsizetype size)
{
    return ByteBuffer(text, size);
}

std::string_view view(const ByteBuffer& b)
{
    return {b.constData(), std::size_t(b.size())};
}

const char* kCodeNames[] = {"ASCII", "SHIFTJIS", "JIS", "EUC", "UTF8"};

} // namespace

TEST(TextCodec, PairArithmeticMatchesTheStandardCodes)
{
    // あ: Shift-JIS 82A0, JIS 2422, EUC A4A2; 漢: 8ABF, 3441, B4C1; ー: 815B, 213C.
    EXPECT_EQ(sjisToJis({0x82, 0xA0}), (BytePair{0x24, 0x22}));
    EXPECT_EQ(sjisToJis({0x8A, 0xBF}), (BytePair{0x34, 0x41}));
    EXPECT_EQ(sjisToJis({0x81, 0x5B}), (BytePair{0x21, 0x3C}));
    EXPECT_EQ(sjisToEuc({0x8A, 0xBF}), (BytePair{0xB4, 0xC1}));
    EXPECT_EQ(eucToSjis({0xA4, 0xA2}), (BytePair{0x82, 0xA0}));

    // Every Shift-JIS double-byte code goes to JIS and back unchanged.
    for (int c1 = 0x81; c1 <= 0xEF; ++c1) {
        if (!isSjisLead(std::uint8_t(c1))) continue;
        for (int c2 = 0x40; c2 <= 0xFC; ++c2) {
            if (c2 == 0x7F) continue;
            const BytePair p{std::uint8_t(c1), std::uint8_t(c2)};
            ASSERT_EQ(jisToSjis(sjisToJis(p)), p) << c1 << " " << c2;
            ASSERT_EQ(eucToSjis(sjisToEuc(p)), p) << c1 << " " << c2;
        }
    }
}

TEST(TextCodec, HalfWidthKatakanaMapToTheirFullWidthForms)
{
    const ByteBuffer full =
        sjis("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネ"
             "ノハヒフヘホマミムメモヤユヨラリルレロワン゛゜");
    ASSERT_EQ(full.size(), 2 * 63);
    for (int b = 0xA1; b <= 0xDF; ++b) {
        const qsizetype k = 2 * (b - 0xA1);
        const BytePair expected = sjisToJis({std::uint8_t(full[k]), std::uint8_t(full[k + 1])});
        EXPECT_EQ(halfWidthKanaToJis(std::uint8_t(b)), expected) << std::hex << b;
    }
}

TEST(TextCodec, TextFromDataByCode)
{
    struct Case
    {
        std::int32_t code;
        ByteBuffer data;
        ByteBuffer text;
    };
    const ByteBuffer ai = sjis("あい");
    const Case cases[] = {
        {CharAscii, ByteBuffer("AB\r\nC"), ByteBuffer("AB\r\nC")},
        // A LF that is not part of the line end stays in the text as it is.
        {CharAscii, ByteBuffer("A\tB\nC\n"), ByteBuffer("A\tB\nC\n")},
        {CharAscii, ByteBuffer(), ByteBuffer()},
        {CharShiftJis, ai + "\xB1\r\n" + sjis("漢字"), ai + "\xB1\r\n" + sjis("漢字")},
        {CharJis, hex("1b2442242224241b2842") + "a\r\n" + hex("1b244234413b7a"),
         ai + "a\r\n" + sjis("漢字")},
        {CharEuc, hex("a4a2a4a48eb1") + "x\r\n" + hex("b4c1bbfa"), ai + "\xB1x\r\n" + sjis("漢字")},
        {CharUtf8, ByteBuffer("\xE3\x81\x82\xEF\xBD\xB1 z\r\n"), sjis("あｱ z\r\n")},
        {7, ByteBuffer("ok\r\n"), ByteBuffer("ok\r\n")}, // an unknown code reads as ASCII
    };
    for (const Case& c : cases) {
        const TextFromDataResult r = TextFromData(c.data, c.code);
        EXPECT_FALSE(r.failed) << c.code << " " << c.data.toHex().constData();
        EXPECT_EQ(r.text.toHex(), c.text.toHex()) << c.code << " " << c.data.toHex().constData();
    }
}

// The index of the first byte that cannot be shown as text.
TEST(TextCodec, TextFromDataFailsAtTheFirstByteThatIsNotText)
{
    struct Case
    {
        std::int32_t code;
        ByteBuffer data;
        qsizetype position;
    };
    const Case cases[] = {
        {CharAscii,
         ByteBuffer("ABCDE\x80"
                    "F"),
         5},
        {CharAscii, sjis("あ"), 0},
        {CharShiftJis, ByteBuffer("A\x82"), 1}, // a lead byte at the end
        {CharShiftJis, ByteBuffer("\x80"), 0},
        {CharShiftJis, ByteBuffer("ab\xA0"), 2},
        {CharShiftJis, ByteBuffer("\xF0\x40"), 0},
        // A lead byte whose pair is no character of the code page: a control byte after it,
        // an unassigned row, a character the code page has under another pair as well.
        {CharShiftJis, hex("41820a41"), 1},
        {CharShiftJis, hex("8540"), 0},
        {CharShiftJis, hex("41418790"), 2},
        {CharJis, ByteBuffer("\x1B(BA"), 0}, // ESC ( B in ASCII mode
        {CharJis, ByteBuffer("\x1B$@"), 0},
        {CharJis, ByteBuffer("a\x1B$"), 1},
        {CharJis, hex("1b2442242224"), 5}, // one byte left in kanji mode
        {CharJis, hex("1b244224"), 3},
        {CharJis, hex("1b2442240d0a"), 3}, // a line end in kanji mode
        {CharJis, hex("1b24422421") + "\x1B" + "$B", 5},
        {CharEuc, ByteBuffer("\x8E"), 0},
        {CharEuc, ByteBuffer("A\xA4"), 1},
        {CharEuc, ByteBuffer("\x8F\xA1\xA1"), 0},
        {CharEuc, ByteBuffer("a\x80"), 1},
        {CharEuc, ByteBuffer("\x8E\x41"), 0}, // a single shift takes half-width katakana only
        {CharEuc, ByteBuffer("x\xA4\x41"), 1},
        {CharUtf8, ByteBuffer("\xE3\x81"), 0}, // the sequence does not fit
        {CharUtf8, ByteBuffer("a\x81"), 1},    // a continuation byte at a character start
        {CharUtf8, ByteBuffer("ab\xFF\x80\x80"), 2},
        {CharUtf8, ByteBuffer("\xE3\x81\x82\x80"), 3},
        // Sequences that Shift-JIS cannot show, or that are not UTF-8, stop the walk instead of
        // vanishing from the text.
        {CharUtf8, ByteBuffer("a\xF0\x9F\x98\x80"), 1},
        {CharUtf8, ByteBuffer("\xE3\x41\x42"), 0},
        {CharUtf8, ByteBuffer("\xC0\x80"), 0},
        // WAVE DASH: the code page takes it, but gives back FULLWIDTH TILDE.
        {CharUtf8, ByteBuffer("ab\xE3\x80\x9C"), 2},
    };
    for (const Case& c : cases) {
        const TextFromDataResult r = TextFromData(c.data, c.code);
        EXPECT_TRUE(r.failed) << kCodeNames[c.code] << " " << c.data.toHex().constData();
        EXPECT_EQ(r.position, c.position)
            << kCodeNames[c.code] << " " << c.data.toHex().constData();
    }
}

TEST(TextCodec, DataFromTextByCodeAndLineEnd)
{
    struct Case
    {
        std::int32_t code;
        LineEnd lineEnd;
        ByteBuffer text;
        ByteBuffer data;
    };
    const ByteBuffer a = sjis("あ");
    const Case cases[] = {
        {CharAscii, LineEnd::Lf, ByteBuffer("AB\r\nC"), ByteBuffer("AB\nC")},
        {CharAscii, LineEnd::CrLf, ByteBuffer("AB\r\nC\r"), ByteBuffer("AB\r\nC\r")},
        {CharAscii, LineEnd::Lf, a + "\xB1", a + "\xB1"},
        {CharShiftJis, LineEnd::Lf, a + "\r\n\xB1", a + "\n\xB1"},
        // A lead byte takes the CR with it; only the LF is left.
        {CharShiftJis, LineEnd::CrLf, hex("820d0a"), hex("820d0a")},
        {CharShiftJis, LineEnd::Lf, hex("820d0a"), hex("820d0a")},
        {CharAscii, LineEnd::Lf, hex("820d0a"), hex("820a")},
        {CharJis, LineEnd::CrLf, a, hex("1b244224221b2842")},
        {CharJis, LineEnd::CrLf, a + "a", hex("1b244224221b2842") + "a"},
        {CharJis, LineEnd::CrLf, ByteBuffer("\xB1"), hex("1b244225221b2842")},
        {CharJis, LineEnd::Lf, a + "\r\n" + sjis("い"), hex("1b244224221b28420a1b244224241b2842")},
        // Lone CR and LF and other control bytes are written as they are.
        {CharJis, LineEnd::CrLf, a + "\r" + "\n\x01", hex("1b244224221b28420d0a01")},
        {CharAscii, LineEnd::Lf, ByteBuffer("A\rB\nC\r\r\n"), ByteBuffer("A\rB\nC\r\n")},
        {CharJis, LineEnd::Lf, ByteBuffer("a\r\nb"), ByteBuffer("a\nb")},
        {CharJis, LineEnd::CrLf, ByteBuffer("\x82"), ByteBuffer("\x82")}, // lone lead byte
        {CharEuc, LineEnd::CrLf, ByteBuffer("\xB1"), hex("8eb1")},
        {CharEuc, LineEnd::Lf, a + "x\r\n", hex("a4a2") + "x\n"},
        {CharUtf8, LineEnd::Lf, a + "\xB1\r\n", ByteBuffer("\xE3\x81\x82\xEF\xBD\xB1\n")},
        {9, LineEnd::Lf, a + "\r\n", a + "\n"}, // an unknown code writes as ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataFromText(c.text, c.code, c.lineEnd).toHex(), c.data.toHex())
            << c.code << " " << c.text.toHex().constData();
    }
}

// A Japanese text over several lines goes to each code as the system's converters write it,
// and comes back as the same text.
TEST(TextCodec, JapaneseTextAgreesWithTheSystemConvertersAndRoundTrips)
{
    const ByteBuffer text = sjis("送信データ: テスト 123\r\n漢字とカタカナ、ひらがな。\r\n"
                                 "\tABC ｱｲｳ xyz\r\n最後の行");
    const ByteBuffer noKana = sjis("送信データ: テスト 123\r\n漢字とカタカナ、ひらがな。\r\nend");

    EXPECT_EQ(DataFromText(text, CharShiftJis, LineEnd::CrLf), text);
    EXPECT_EQ(DataFromText(text, CharEuc, LineEnd::CrLf),
              *convertCode(view(text), "CP932", "EUC-JP"));
    EXPECT_EQ(DataFromText(text, CharUtf8, LineEnd::CrLf),
              *convertCode(view(text), "CP932", "UTF-8"));
    // Like the system's converter, a text that ends in a kanji run returns to ASCII at the end.
    EXPECT_EQ(DataFromText(noKana, CharJis, LineEnd::CrLf),
              *convertCode(view(noKana), "CP932", "ISO-2022-JP"));
    const ByteBuffer endsInKanji = sjis("行末\r\n漢字");
    EXPECT_EQ(DataFromText(endsInKanji, CharJis, LineEnd::CrLf),
              *convertCode(view(endsInKanji), "CP932", "ISO-2022-JP"));

    for (const std::int32_t code : {CharShiftJis, CharEuc, CharUtf8}) {
        const TextFromDataResult back =
            TextFromData(DataFromText(text, code, LineEnd::Lf), code, LineEnd::Lf);
        EXPECT_FALSE(back.failed) << kCodeNames[code];
        EXPECT_EQ(back.text, text) << kCodeNames[code];
    }
    // JIS writes half-width katakana as full-width ones.
    const TextFromDataResult jis =
        TextFromData(DataFromText(noKana, CharJis, LineEnd::Lf), CharJis, LineEnd::Lf);
    EXPECT_FALSE(jis.failed);
    EXPECT_EQ(jis.text, noKana);
}

// Data that is text in its code comes back from text unchanged, byte for byte, whatever line
// ends and control bytes it holds: a lone CR ends an AT command, a lone LF is no line end in
// CR+LF mode, and NUL, ESC (outside JIS), DEL and the rest are shown as they are.
TEST(TextCodec, DataThatIsTextComesBackUnchangedInEveryCodeAndLineEnd)
{
    const ByteBuffer controls = bytes("\0\x01\x07\x08\x0B\x0C\x7F\x1F", 8);
    const struct
    {
        std::int32_t code;
        ByteBuffer data;
    } cases[] = {
        {CharAscii, ByteBuffer("AT\r")},
        {CharAscii, ByteBuffer("\rOK\r\n\nX\n\r\r\nY\r\r") + controls + "\x1B[0m"},
        {CharShiftJis, sjis("応答") + "\r" + sjis("ｱｲ") + "\n\t" + controls + "\r\n"},
        {CharJis, hex("1b244224221b2842") + "\r" + hex("1b244224241b28420a0d0a") + controls},
        {CharEuc, hex("a4a28eb1") + "\r\n\n\r" + controls + "\x1B"},
        {CharUtf8, ByteBuffer("\xE3\x81\x82\r\xEF\xBD\xB1\n") + controls + "\x1B\r\n"},
    };
    for (const auto& c : cases) {
        for (const LineEnd lineEnd : {LineEnd::CrLf, LineEnd::Lf}) {
            const char* end = lineEnd == LineEnd::Lf ? "LF" : "CR+LF";
            const TextFromDataResult text = TextFromData(c.data, c.code, lineEnd);
            ASSERT_FALSE(text.failed) << kCodeNames[c.code] << " " << end << " at " << text.position
                                      << " of " << c.data.toHex().constData();
            EXPECT_EQ(DataFromText(text.text, c.code, lineEnd).toHex(), c.data.toHex())
                << kCodeNames[c.code] << " " << end;
        }
    }
    // The line end chosen is the text's line break; the other bytes stay in the line.
    EXPECT_EQ(TextFromData(ByteBuffer("A\r\nB\nC\r"), CharAscii, LineEnd::CrLf).text,
              ByteBuffer("A\r\nB\nC\r"));
    EXPECT_EQ(TextFromData(ByteBuffer("A\r\nB\nC\r"), CharAscii, LineEnd::Lf).text,
              ByteBuffer("A\r\r\nB\r\nC\r"));
    // Text that the user typed in one mode and applies in the other takes the new line end.
    EXPECT_EQ(DataFromText(ByteBuffer("A\r\nB"), CharAscii, LineEnd::Lf), ByteBuffer("A\nB"));
}
