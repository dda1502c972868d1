// Input field editing (UTF-8 caret, integer-only content, limits) and image fill shapes.
#include <gtest/gtest.h>

#include "engine/ui/fill_math.hpp"
#include "engine/ui/text_edit.hpp"

using namespace engine::ui;

// Drives TextEdit through its editing calls and checks the fill shapes as plain geometry, with no
// scene or renderer. The caret is a byte offset into UTF-8 text, yet moving and deleting go by
// whole characters, and the editing calls return whether they changed something. Inserted text
// goes through the content filter and the character limit, which is why the cases set both before
// typing.
TEST(UiTextEdit, CaretMovesByWholeCharacters) {
    TextEdit e;
    e.SetText("兑换A码");
    EXPECT_EQ(e.caret(), e.text().size());
    e.Left();
    EXPECT_EQ(e.caret(), e.text().size() - 3);  // before "码"
    e.Left();
    e.Backspace();  // removes "换"
    EXPECT_EQ(e.text(), "兑A码");
    e.Insert("é");
    EXPECT_EQ(e.text(), "兑éA码");
    e.Home();
    EXPECT_FALSE(e.Backspace());
    EXPECT_TRUE(e.Delete());
    EXPECT_EQ(e.text(), "éA码");
    e.End();
    EXPECT_FALSE(e.Delete());
    e.Right();  // at the end: stays
    EXPECT_EQ(e.caret(), e.text().size());
    EXPECT_EQ(TextEdit::CountChars(e.text()), 3u);
}

TEST(UiTextEdit, FiltersWhatTheFieldDoesNotAccept) {
    struct Case {
        const char* what;
        TextEdit::Content content;
        int limit;
        const char* typed;
        const char* want;
    };
    // A limit of 0 means no limit. In the malformed case E4 B8 opens a three-byte character that
    // "z" cuts short: the two stray bytes go and "z" stays. With a limit of 3, "银河放置" keeps three
    // characters, which are nine bytes.
    const Case cases[] = {
        {"standard keeps Chinese and Latin", TextEdit::Content::Standard, 0, "VIP888 礼包", "VIP888 礼包"},
        {"control characters dropped", TextEdit::Content::Standard, 0, "a\nb\tc\x01", "abc"},
        {"malformed UTF-8 bytes dropped", TextEdit::Content::Standard, 0, "a\xE4\xB8z\xFF", "az"},
        {"integer keeps digits", TextEdit::Content::IntegerNumber, 0, "12a3.5", "1235"},
        {"integer minus only first", TextEdit::Content::IntegerNumber, 0, "-4-2", "-42"},
        {"integer drops Chinese", TextEdit::Content::IntegerNumber, 0, "三3", "3"},
        {"limit counts characters", TextEdit::Content::Standard, 3, "银河放置", "银河放"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextEdit e;
        e.SetContent(c.content);
        e.SetCharacterLimit(c.limit);
        e.Insert(c.typed);
        EXPECT_EQ(e.text(), c.want);
    }
    TextEdit n;
    n.SetContent(TextEdit::Content::IntegerNumber);
    n.SetText("15");
    // The sign is accepted only at the start of the number, so the caret has to go home first;
    // SetText is followed by an insert in front of "15".
    n.Home();
    EXPECT_TRUE(n.Insert("-"));
    EXPECT_FALSE(n.Insert("-"));  // a second sign is refused
    EXPECT_EQ(n.text(), "-15");
}

TEST(UiFill, HorizontalAndRadialShapes) {
    Rect r{0, 0, 200, 100};
    struct Case {
        float amount;
        float width;
    };
    // Amounts are clamped to 0..1 and NaN counts as 0, so a bad ratio gives an empty bar instead
    // of a broken rectangle.
    for (Case c : {Case{0.25f, 50}, Case{-1, 0}, Case{2, 200}, Case{NAN, 0}}) {
        EXPECT_FLOAT_EQ(HorizontalFill(r, c.amount).w, c.width) << c.amount;
    }
    // Filled from the right: a quarter of 200 is 50 wide and so starts at 150.
    EXPECT_FLOAT_EQ(HorizontalFill(r, 0.25f, true).x, 150);

    EXPECT_TRUE(RadialFill(r, 0).empty());
    // A quarter sweep of a square: centre, 12 o'clock, the top-right corner, 3 o'clock.
    auto q = RadialFill({0, 0, 100, 100}, 0.25f);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_NEAR(q[1].x, 50, 1e-3);
    EXPECT_NEAR(q[1].y, 100, 1e-3);
    EXPECT_NEAR(q[2].x, 100, 1e-3);
    EXPECT_NEAR(q[2].y, 100, 1e-3);
    EXPECT_NEAR(q[3].x, 100, 1e-3);
    EXPECT_NEAR(q[3].y, 50, 1e-3);
    // Full sweep passes all four corners and closes at the top.
    auto full = RadialFill({0, 0, 100, 100}, 1);
    // Centre, top, four corners and the top again make seven points.
    ASSERT_EQ(full.size(), 7u);
    EXPECT_NEAR(full.back().x, 50, 1e-3);
    EXPECT_NEAR(full.back().y, 100, 1e-3);
    // Anticlockwise mirrors across the vertical centre line.
    auto ccw = RadialFill({0, 0, 100, 100}, 0.25f, false);
    // The last point of an anticlockwise quarter is 9 o'clock, on the left edge.
    EXPECT_NEAR(ccw[3].x, 0, 1e-3);
}
