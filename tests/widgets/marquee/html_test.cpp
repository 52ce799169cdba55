// The one-line HTML renderer: parsing rules, styling, measuring, drawing and link areas.
#include "widgets/html/SimpleHtml.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kestrova;

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
// Prints the color's #rrggbb name, so a failed HtmlColors case shows readable values.
inline void PrintTo(const QColor& color, std::ostream* out)
{
    *out << color.name().toStdString();
}

namespace {

// 3780 dots per meter is about 96 dots per inch. Pinning it makes point-to-pixel conversion
// independent of the screen; PointSizesAlsoWorkOnPixelFonts relies on 24 px being 18 pt.
constexpr int kDotsPerMeter96Dpi = 3780;

QImage blankImage(QSize size)
{
    // Filling with white is what lets inkBounds and containsColor treat any non-white pixel as
    // drawn.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter96Dpi);
    image.setDotsPerMeterY(kDotsPerMeter96Dpi);
    image.fill(Qt::white);
    return image;
}

QFont testFont(int pixels = 24)
{
    QFont font(QStringLiteral("Arial"));
    // A pixel size, not a point size, so the glyphs have the same height whatever the resolution.
    font.setPixelSize(pixels);
    return font;
}

// Draws `doc` into a white picture with black text.
QImage render(TSimpleHTML& doc, QSize size, quint32 flags = 0, const QFont& font = testFont())
{
    QImage image = blankImage(size);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The painter's font and pen are the base style the document starts from. The flags, such as
    // TextRtlReading, go to the canvas.
    HtmlCanvas canvas(painter, flags);
    doc.Draw(canvas, image.rect());
    return image;
}

QImage render(const QString& html, QSize size, quint32 flags = 0, const QFont& font = testFont())
{
    // Parses a fresh document for every call, so no cached layout or image carries over between
    // renders.
    TSimpleHTML doc(html);
    return render(doc, size, flags, font);
}

// Bounding box of everything that is not white.
QRect inkBounds(const QImage& image)
{
    // Starts as a null QRect, and uniting each non-white pixel grows it. An all-white picture
    // returns an empty rect, which callers check with isEmpty.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

bool containsColor(const QImage& image, QRgb color)
{
    // Only exact matches count. Blended edge pixels of antialiased text do not, which is why the
    // color tests use large fonts with solid strokes.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                return true;
    return false;
}

// Measures a text or a document on a 96-dpi picture with the given base font.
struct Measure
{
    // Members are built in declaration order: image, then a painter on it, then a canvas over the
    // painter. Reordering the fields would pass an unconstructed object to the next one.
    explicit Measure(const QFont& font = testFont())
        : image(blankImage({4, 4})), painter(&image), canvas(painter)
    {
        painter.setFont(font);
    }
    QSize of(const QString& html)
    {
        TSimpleHTML doc(html);
        // Extend returns the laid-out size of the whole document for the canvas's current font.
        return doc.Extend(canvas);
    }
    int widthWith(const QFont& font, const QString& text) const
    {
        // Uses the image as the paint device, so the metrics use its 96 dpi, the same as the
        // painter the document measures with.
        return QFontMetrics(font, &image).horizontalAdvance(text);
    }
    QImage image;
    QPainter painter;
    HtmlCanvas canvas;
};

} // namespace

struct ReferenceCase
{
    // Used as the gtest parameter name, so it must be a valid identifier.
    const char* name;
    QString html;
    QString text;
};

class HtmlReferences : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(HtmlReferences, DecodeToTheDocumentText)
{
    TSimpleHTML doc(GetParam().html);
    // Plain text with references yields no child nodes: the decoded text stays on the document
    // node itself.
    EXPECT_TRUE(doc.Parsed());
    EXPECT_FALSE(doc.HasChildren());
    EXPECT_EQ(doc.Text(), GetParam().text);
}

// Only decimal references and known names are decoded; everything else stays literal. Code points
// wrap at 16 bits: 65601 is 65536 + 65, which gives 'A'.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlReferences,
                         ::testing::Values(ReferenceCase{"amp", "Fren &amp; Debriyaj", "Fren & Debriyaj"},
                                           ReferenceCase{"unknown_name_literal", "a &bogus; b",
                                                         "a &bogus; b"},
                                           ReferenceCase{"decimal_65", "&#65;BC", "ABC"},
                                           ReferenceCase{"hex_stays_literal", "&#x41;", "&#x41;"},
                                           ReferenceCase{"wraps_at_16_bits", "&#65601;", "A"},
                                           ReferenceCase{"zero_is_unknown", "&#0;", "&#0;"},
                                           ReferenceCase{"no_digits_is_unknown", "&#;", "&#;"},
                                           ReferenceCase{"no_semicolon_is_text", "a & b", "a & b"},
                                           ReferenceCase{"case_sensitive_names", "&dagger;&Dagger;&DAGGER;",
                                                         QString(QChar(0x2020)) + QChar(0x2021) + "&DAGGER;"},
                                           ReferenceCase{"euro_and_nbsp", "&euro;&nbsp;1",
                                                         QString(QChar(0x20AC)) + QChar(0xA0) + "1"},
                                           ReferenceCase{"white_space_kept", "  a\tb  ", "  a\tb  "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlParse, ElementWithOnlyTextKeepsItAsItsOwnText)
{
    // Tag names come back upper-cased. The text after the element becomes a child with an empty
    // tag name, and Index gives its position among its siblings.
    TSimpleHTML doc("<b>Yeni</b> ürünler");
    ASSERT_TRUE(doc.Parsed());
    ASSERT_EQ(doc.ChildCount(), 2);
    TSimpleHTMLNode* bold = doc.GetChildren(0);
    EXPECT_EQ(bold->TagName(), "B");
    EXPECT_EQ(bold->Text(), "Yeni");
    EXPECT_FALSE(bold->HasChildren());
    EXPECT_EQ(doc.GetChildren(1)->TagName(), "");
    EXPECT_EQ(doc.GetChildren(1)->Text(), " ürünler");
    EXPECT_EQ(doc.GetChildren(1)->Index(), 1);
    EXPECT_EQ(bold->Document(), &doc);
}

TEST(HtmlParse, MixedContentBecomesTextRuns)
{
    // With a child element inside, the element's own Text is empty and its text is split into runs
    // around the child.
    TSimpleHTML doc("<b>a<i>b</i>c</b>");
    ASSERT_TRUE(doc.Parsed());
    TSimpleHTMLNode* bold = doc.GetChildren(0);
    ASSERT_EQ(bold->ChildCount(), 3);
    EXPECT_EQ(bold->Text(), "");
    EXPECT_EQ(bold->GetChildren(0)->Text(), "a");
    EXPECT_EQ(bold->GetChildren(1)->TagName(), "I");
    EXPECT_EQ(bold->GetChildren(1)->Text(), "b");
    EXPECT_EQ(bold->GetChildren(2)->Text(), "c");
}

TEST(HtmlParse, UnclosedBoldFailsButIsStillDrawnBold)
{
    // Parsed is false, but the element built before the end is kept with its text.
    TSimpleHTML unclosed("<b>Kampanya");
    EXPECT_FALSE(unclosed.Parsed());
    ASSERT_EQ(unclosed.ChildCount(), 1);
    EXPECT_EQ(unclosed.GetChildren(0)->Text(), "Kampanya");

    const QSize size(300, 40);
    const QImage partial = render(unclosed, size);
    // Drawing follows the partial tree, so the unclosed bold draws exactly like a closed one and
    // differently from plain text.
    EXPECT_EQ(partial, render("<b>Kampanya</b>", size));
    EXPECT_NE(partial, render("Kampanya", size));
}

TEST(HtmlParse, MismatchedClosingTagStopsThere)
{
    // Parsing stops at the mismatched closing tag, so "y" and the underlined element after it are
    // never added.
    TSimpleHTML doc("<b>x</i>y<u>z</u>");
    EXPECT_FALSE(doc.Parsed());
    ASSERT_EQ(doc.ChildCount(), 1);
    EXPECT_EQ(doc.GetChildren(0)->TagName(), "B");
    EXPECT_EQ(doc.GetChildren(0)->Text(), "x");
}

struct ParseCase
{
    const char* name;
    QString html;
    bool parsed;
    // The number of children the document has after parsing, including a partial tree when parsing
    // fails.
    int children; // of the document
};

class HtmlParseOutcome : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(HtmlParseOutcome, ParsedFlagAndPartialTree)
{
    TSimpleHTML doc(GetParam().html);
    EXPECT_EQ(doc.Parsed(), GetParam().parsed);
    EXPECT_EQ(doc.ChildCount(), GetParam().children);
}

// On failure only what was finished before the error remains: "a<!-- open" keeps "a", while errors
// inside a tag or a closing tag at the root leave no children. Blanks inside tags and unknown tag
// names are accepted.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlParseOutcome,
                         ::testing::Values(ParseCase{"comment_is_dropped", "a<!-- not shown -->b", true, 2},
                                           ParseCase{"unterminated_comment", "a<!-- open", false, 1},
                                           ParseCase{"empty_tag_name", "a<>b", false, 1},
                                           ParseCase{"closing_at_the_root", "a</b>", false, 0},
                                           ParseCase{"closing_without_gt", "<b>a</b", false, 1},
                                           ParseCase{"self_closing", "<br/>x", true, 2},
                                           ParseCase{"slash_not_followed_by_gt", "<br/ >x", false, 0},
                                           ParseCase{"equals_then_gt", "<a href=>x</a>", false, 0},
                                           ParseCase{"unterminated_quote", "<a href=\"x>y</a>", false, 0},
                                           ParseCase{"unquoted_value_to_end", "<a href=x", false, 0},
                                           ParseCase{"end_inside_tag", "<font color=red", false, 0},
                                           ParseCase{"blanks_inside_tags", "< b >x</ b >", true, 1},
                                           ParseCase{"unknown_tags_stay", "<blink>x</blink>", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlParse, AttributesMatchWithoutCaseAndDecodeReferences)
{
    // Attribute names match without regard to case. A name written without a value, or with an
    // empty value, is not stored, so three attributes remain.
    TSimpleHTML doc("<font COLOR=red size='+2' Face=\"Arial\" nosize title=\"\">x</font>"
                    "<a href=\"a&amp;b&zz;c\">y</a>");
    ASSERT_TRUE(doc.Parsed());
    TSimpleHTMLNode* font = doc.GetChildren(0);
    EXPECT_EQ(font->GetAttributes("color"), "red");
    EXPECT_EQ(font->GetAttributes("SIZE"), "+2");
    EXPECT_EQ(font->GetAttributes("face"), "Arial");
    EXPECT_FALSE(font->HasAttribute("nosize")); // written without a value
    EXPECT_FALSE(font->HasAttribute("title"));  // empty value
    EXPECT_EQ(font->AttributeCount(), 3);
    // Inside attribute values an unknown reference is dropped, whereas in text it stays literal,
    // as the unknown_name_literal case shows.
    EXPECT_EQ(doc.GetChildren(1)->GetAttributes("HREF"), "a&bc"); // unknown reference dropped
}

struct SizeCase
{
    const char* name;
    QString size;
    // The point size expected from a base font of 10 points.
    int points;
};

class HtmlFontSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(HtmlFontSize, ChangesThePointSize)
{
    QFont base(QStringLiteral("Arial"));
    base.setPointSize(10);
    Measure measure(base);
    const QString text = QStringLiteral("Yedek Parça");
    QFont expected = base;
    expected.setPointSize(GetParam().points);
    // The document width is compared with QFontMetrics on the same 96-dpi image using the expected
    // point size. Equal widths mean the font got that size.
    EXPECT_EQ(measure.of("<font size=\"" + GetParam().size + "\">" + text + "</font>").width(),
              measure.widthWith(expected, text));
}

// "+2" and "-2" are relative to the base 10 points, "12" is absolute, and a value that is not a
// number, or a sign followed by one, leaves 10.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlFontSize,
                         ::testing::Values(SizeCase{"plus_two", "+2", 12}, SizeCase{"minus_two", "-2", 8},
                                           SizeCase{"absolute", "12", 12},
                                           SizeCase{"not_a_number_keeps", "big", 10},
                                           SizeCase{"plus_not_a_number_adds_nothing", "+x", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlStyle, PointSizesAlsoWorkOnPixelFonts)
{
    // 24 pixels at 96 dpi are 18 points; +2 gives 20 points.
    Measure measure(testFont(24));
    // The expected font is given in points and measured on the pinned 96-dpi image, the same
    // conversion the document's +2 goes through.
    QFont expected(QStringLiteral("Arial"));
    expected.setPointSize(20);
    EXPECT_EQ(measure.of("<font size=+2>Haber</font>").width(), measure.widthWith(expected, "Haber"));
}

TEST(HtmlStyle, SmallBigSupShrinkOrGrowTheFont)
{
    Measure measure;
    // Four M's in the base font are the baseline. The styled versions are checked only for being
    // narrower or wider, not for an exact size.
    const int plain = measure.of("MMMM").width();
    EXPECT_LT(measure.of("<small>MMMM</small>").width(), plain);
    EXPECT_LT(measure.of("<sup>MMMM</sup>").width(), plain);
    EXPECT_LT(measure.of("<sub>MMMM</sub>").width(), plain);
    EXPECT_GT(measure.of("<big>MMMM</big>").width(), plain);
    // Styling stays inside its element.
    EXPECT_EQ(measure.of("<big>MM</big>MM").width() - measure.of("<big>MM</big>").width(),
              measure.of("MM").width());
}

struct ColorCase
{
    const char* name;
    QString text;
    // nullopt means parseHtmlColor rejects the text.
    std::optional<QColor> color;
};

class HtmlColors : public ::testing::TestWithParam<ColorCase>
{
};

TEST_P(HtmlColors, Parse)
{
    EXPECT_EQ(parseHtmlColor(GetParam().text), GetParam().color);
}

// A three-digit hex code doubles each digit, so "#1a2" gives 11, aa, 22. Names match in any case,
// and names with a "cl" prefix are also accepted. Five hex characters, non-hex digits, unknown
// names and the empty string are rejected.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlColors,
                         ::testing::Values(ColorCase{"three_digits", "#F00", QColor(255, 0, 0)},
                                           ColorCase{"six_digits", "#FF0000", QColor(255, 0, 0)},
                                           ColorCase{"digits_doubled", "#1a2", QColor(0x11, 0xAA, 0x22)},
                                           ColorCase{"navy", "navy", QColor(0, 0, 0x80)},
                                           ColorCase{"name_any_case", "NaVy", QColor(0, 0, 0x80)},
                                           ColorCase{"toolkit_spelling", "clGreen", QColor(0, 0x80, 0)},
                                           ColorCase{"toolkit_extra", "MoneyGreen", QColor(0xC0, 0xDC, 0xC0)},
                                           ColorCase{"five_characters", "#FF00", std::nullopt},
                                           ColorCase{"not_hex", "#GG0000", std::nullopt},
                                           ColorCase{"unknown_name", "kirmizi", std::nullopt},
                                           ColorCase{"empty", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlStyle, FontColorPaintsTheTextAndBadColorKeepsIt)
{
    const QSize size(200, 60);
    // A 40 px font gives solid strokes, so pure red pixels exist to be found. "#ff00" has five
    // characters, is rejected, and the text keeps the pen's black.
    const QImage red = render("<font color=\"#f00\">MMM</font>", size, 0, testFont(40));
    EXPECT_TRUE(containsColor(red, qRgb(255, 0, 0)));
    const QImage kept = render("<font color=\"#ff00\">MMM</font>", size, 0, testFont(40));
    EXPECT_FALSE(containsColor(kept, qRgb(255, 0, 0)));
    EXPECT_TRUE(containsColor(kept, qRgb(0, 0, 0)));
}

TEST(HtmlStyle, BackgroundColorFillsBehindTheText)
{
    // lime is pure green, so a hit means the background fill and not antialiased text.
    const QImage image = render("<font bgcolor=lime>ab</font>", {200, 40});
    EXPECT_TRUE(containsColor(image, qRgb(0, 255, 0)));
}

TEST(HtmlDraw, BoldIsWiderThanPlain)
{
    const QString text = QStringLiteral("Orijinal yedek parça");
    Measure measure;
    EXPECT_GT(measure.of("<b>" + text + "</b>").width(), measure.of(text).width());
    // strong is measured exactly like b.
    EXPECT_EQ(measure.of("<strong>" + text + "</strong>").width(), measure.of("<b>" + text + "</b>").width());

    const QSize size(400, 40);
    const QRect plainInk = inkBounds(render(text, size));
    const QRect boldInk = inkBounds(render("<b>" + text + "</b>", size));
    ASSERT_FALSE(plainInk.isEmpty());
    // Bold ink reaches further right because bold glyphs are wider and the text starts at the same
    // left edge.
    EXPECT_GT(boldInk.right(), plainInk.right());
}

TEST(HtmlDraw, RightToLeftDrawsFromTheRight)
{
    const QSize size(400, 40);
    const QRect ltr = inkBounds(render("Haber", size));
    const QRect rtl = inkBounds(render("Haber", size, TextRtlReading));
    // The dir attribute is matched without regard to case and gives the same picture as the canvas
    // flag.
    const QRect dir = inkBounds(render("<span dir=\"RTL\">Haber</span>", size));
    ASSERT_FALSE(ltr.isEmpty());
    EXPECT_LT(ltr.left(), 10);
    EXPECT_GT(rtl.right(), size.width() - 10);
    EXPECT_GT(rtl.left(), size.width() / 2);
    EXPECT_EQ(dir, rtl);
    // Runs follow each other from the right edge: the first run is the rightmost.
    const QImage both = render("<font color=red>AA</font>BB", size, TextRtlReading);
    // Red pixels are those high in red and low in green. Dark pixels are low in both, which
    // excludes red and white.
    int redLeft = size.width();
    int darkRight = -1;
    for (int x = 0; x < size.width(); ++x)
        for (int y = 0; y < size.height(); ++y) {
            const QColor pixel = both.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() < 100)
                redLeft = std::min(redLeft, x);
            if (pixel.red() < 100 && pixel.green() < 100)
                darkRight = std::max(darkRight, x);
        }
    ASSERT_GE(darkRight, 0);
    // In right-to-left drawing the first run, "AA" in red, is placed rightmost, so every dark "BB"
    // pixel lies to the left of all red ones.
    EXPECT_LT(darkRight, redLeft);
    EXPECT_GT(redLeft, size.width() / 2);
}

TEST(HtmlLinks, LinkInsideBoldIsMeasuredWithTheBoldFont)
{
    const QFont font = testFont();
    Measure measure(font);
    TSimpleHTML doc("Haber: <b><a href=\"https://example.com/x\">Kampanya</a></b> sonu");
    TSimpleLinks links;
    const QRect area(10, 0, 600, 40);
    // CollectLinks returns the number of links found and fills links with each href and its box
    // inside area.
    ASSERT_EQ(doc.CollectLinks(measure.canvas, area, links), 1);
    ASSERT_EQ(links.Count(), 1);
    EXPECT_EQ(links.GetLinks(0), "https://example.com/x");

    QFont bold = font;
    bold.setBold(true);
    const QRect box = links.GetBounds(0);
    // The box starts at the area's left edge, 10, plus the plain width of the preceding "Haber: ".
    // Its width is that of the bold text, since the link inherits the bold font.
    EXPECT_EQ(box.left(), 10 + measure.widthWith(font, "Haber: "));
    EXPECT_EQ(box.width(), measure.widthWith(bold, "Kampanya"));
    EXPECT_GT(box.width(), measure.widthWith(font, "Kampanya"));

    EXPECT_EQ(links.IndexOfLinkAt(box.center().x(), box.center().y()), 0);
    // IndexOfLinkAt returns -1 one pixel outside either edge, so the box bounds are exact.
    EXPECT_EQ(links.IndexOfLinkAt(box.left() - 1, box.center().y()), -1);
    EXPECT_EQ(links.IndexOfLinkAt(box.right() + 1, box.center().y()), -1);
}

TEST(HtmlLinks, RightToLeftLinkAreaIsWhereTheLinkIsDrawn)
{
    Measure measure;
    TSimpleHTML doc("<a href=\"u\">MM</a>");
    TSimpleLinks links;
    // The measuring canvas must be right-to-left too, or the link boxes would be laid out from the
    // left.
    measure.canvas.setRightToLeft(true);
    const QRect area(0, 0, 400, 40);
    ASSERT_EQ(doc.CollectLinks(measure.canvas, area, links), 1);
    const QRect drawn = inkBounds(render(doc, area.size(), TextRtlReading));
    EXPECT_TRUE(links.GetBounds(0).contains(drawn)) << "link area does not cover the drawn link";
    // The box's right edge is the area's right edge, matching where right-to-left drawing starts.
    EXPECT_EQ(links.GetBounds(0).right(), area.right());
}

TEST(HtmlLinks, AnchorWithoutHrefIsNotALink)
{
    Measure measure;
    TSimpleHTML doc("<a name=\"x\">a</a><a href=\"1\">b</a><i><a href=\"2\">c</a></i>");
    TSimpleLinks links;
    // The anchor with only a name is not counted. The italic link is still found, and boxes are
    // collected left to right.
    EXPECT_EQ(doc.CollectLinks(measure.canvas, QRect(0, 0, 300, 40), links), 2);
    EXPECT_EQ(links.GetLinks(1), "2");
    EXPECT_LT(links.GetBounds(0).right(), links.GetBounds(1).left());
}

TEST(HtmlImages, HookIsAskedOncePerSourceAndBoxHasSpacing)
{
    TSimpleHTML doc("<img src=\"logo\" width=10 height=8 hspace=3 vspace=2>x</img><img src=\"logo\" />"
                    "<img src=\"none\"/>");
    ASSERT_TRUE(doc.Parsed());
    int asked = 0;
    // The hook runs once for each distinct source. Returning a null image, as for "none", gives an
    // empty box.
    doc.setOnGetImage([&](const QString& uri, QImage& image) {
        ++asked;
        if (uri == "logo") {
            image = QImage(2, 2, QImage::Format_RGB32);
            image.fill(Qt::red);
        }
    });
    Measure measure;
    const QSize size = doc.Extend(measure.canvas);
    EXPECT_EQ(asked, 2);
    // The first box is width 10 plus hspace 3 on each side = 16, and height 8 plus vspace 2 on
    // each side = 12. The second image has no size attributes and uses the image's own 2×2. The
    // document is 16 + 2 + 0 = 18 wide and as tall as the tallest box, 12.
    EXPECT_EQ(doc.GetChildren(0)->Extend(measure.canvas), QSize(16, 12));
    EXPECT_EQ(doc.GetChildren(1)->Extend(measure.canvas), QSize(2, 2));
    EXPECT_EQ(doc.GetChildren(2)->Extend(measure.canvas), QSize(0, 0));
    EXPECT_EQ(size, QSize(18, 12));
    // Measuring each node again asks the hook nothing, because images are cached per source.
    EXPECT_EQ(asked, 2);

    // Stretched into its box, centred vertically, after the horizontal spacing.
    const QImage image = render(doc, {100, 40});
    // In a 40 px high picture the 12 px box starts at (40 - 12) / 2 = 14, so the image spans y 16
    // to 23 and x 3 to 12. The probes sit just inside and just outside those edges.
    EXPECT_EQ(image.pixel(3, 16), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(12, 23), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(13, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 15), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 24), qRgb(255, 255, 255));
}

TEST(HtmlImages, MissingFileIsAnEmptyBox)
{
    TSimpleHTML doc("<img src=\"/no/such/picture.png\" width=\"abc\" height=5>");
    Measure measure;
    // A width that is not a number counts as 0, while the height of 5 is kept.
    EXPECT_EQ(doc.Extend(measure.canvas), QSize(0, 5));
    // The failed load still counts as one cached entry.
    EXPECT_EQ(doc.cachedImageCount(), 1);
}

TEST(HtmlDelay, DurContentAppearsLaterWithoutBlocking)
{
    TSimpleHTML doc("<font color=red>MM</font><dur>MM</dur>");
    // With a delay of 0, the handler still runs later from the event loop, not during the first
    // draw.
    doc.setDelay(0);
    int ready = 0;
    doc.setDelayedContentHandler([&] { ++ready; });
    const QSize size(200, 40);

    const QImage first = render(doc, size);
    EXPECT_EQ(ready, 0);
    const QRect firstInk = inkBounds(first);
    const QDeadlineTimer deadline(5000);
    // Events are processed for at most five seconds until the handler fires, so a broken timer
    // fails the test instead of hanging it.
    while (ready == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(ready, 1);

    const QRect laterInk = inkBounds(render(doc, size));
    // The second draw includes the delayed "MM", so the ink reaches more than 5 px further right.
    // The handler does not fire again.
    EXPECT_GT(laterInk.right(), firstInk.right() + 5);
    EXPECT_EQ(ready, 1);
}

TEST(HtmlDraw, SuperscriptSitsAtTheTopAndSubscriptAtTheBottom)
{
    const QSize size(200, 80);
    // small is the reference because sup and sub also shrink the font. The difference must come
    // from the vertical shift, by more than 10 px.
    const QRect plain = inkBounds(render("<small>MM</small>", size));
    const QRect sup = inkBounds(render("<sup>MM</sup>", size));
    const QRect sub = inkBounds(render("<sub>MM</sub>", size));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_LT(sup.top(), plain.top() - 10);
    EXPECT_GT(sub.bottom(), plain.bottom() + 10);
}

TEST(HtmlParse, DeepNestingIsRefusedWithoutCrashing)
{
    QString html;
    // Opens 100000 bold elements with no closing tags.
    for (int i = 0; i < 100000; ++i)
        html += "<b>";
    html += "x";
    TSimpleHTML doc(html);
    EXPECT_FALSE(doc.Parsed());
    int depth = 0;
    for (TSimpleHTMLNode* node = &doc; node->HasChildren(); node = node->GetChildren(0))
        ++depth;
    // The parser builds exactly 200 nested levels, following the first child from the document,
    // then stops and reports failure.
    EXPECT_EQ(depth, 200);
    Measure measure;
    // The refused document measures 0 wide even though the text "x" is inside it.
    EXPECT_EQ(doc.Extend(measure.canvas).width(), 0);
    render(doc, {100, 40}); // must not crash
}
