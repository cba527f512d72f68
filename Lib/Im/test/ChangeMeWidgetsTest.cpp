// The change-me window's aspect widget, wardrobe tabs, views and tab images, on the offscreen platform.
#include "ImQt/ChangeMeWidgets.h"

#include "ImWindowTestSupport.h"

#include <QLabel>
#include <QSet>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The child keeps height = width x 0.66 and is centred in whatever space is left. At 300 x 300 the
// height is 198, so y is (300 - 198) / 2 = 51. At 300 x 100 that height would not fit, so the
// width comes from the height: 100 / 0.66 truncates to 151, and x is 149 / 2 = 74.
TEST(ChangeMeWidgets, TheAspectWidgetCentresItsChildAtTheRatio)
{
    ImTestApp();
    struct Case
    {
        QSize size;
        QRect child;
    };
    for (const Case& c : {Case{QSize(300, 300), QRect(0, 51, 300, 198)}, Case{QSize(300, 100), QRect(74, 0, 151, 100)},
                          // Exactly at the ratio the width is 66 / 0.66 truncated.
                          Case{QSize(100, 66), QRect(0, 0, 99, 66)}}) {
        FixedAspectRatioWidget aspect;
        auto* child = new QLabel;
        aspect.setChild(child);
        aspect.setAspectRatio(0.66f);
        aspect.resize(c.size);
        QSize heard;
        // Connected after resize() on purpose: Qt holds back the resize event of a hidden widget
        // until it is shown, so show() below is what makes the signal fire with the full size.
        QObject::connect(&aspect, &FixedAspectRatioWidget::resized, [&](QSize s) { heard = s; });
        aspect.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(child->geometry(), c.child) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(heard, c.size);
        aspect.hide();
    }
    // Without a ratio the child fills it.
    EXPECT_EQ(FixedAspectRatioWidget::childGeometry(QSize(300, 100), -1.0f), QRect(0, 0, 300, 100));
    FixedAspectRatioWidget plain;
    EXPECT_EQ(plain.aspectRatio(), -1.0f);
    EXPECT_EQ(plain.minimumHeight(), 50);
}

TEST(ChangeMeWidgets, AutomaticFollowsTheTabAndAChosenViewStays)
{
    struct Case
    {
        int folderType;
        int view;
    };
    for (const Case& c :
         {Case{6, 13}, Case{8, 14}, Case{4, 11}, Case{5, 11}, Case{9, 11}, Case{7, 10}, Case{10, 10}, Case{-1, 10}})
        EXPECT_EQ(ImChangeMeAutomaticViewFor(c.folderType), c.view) << c.folderType;
    ImChangeMeViewChooser views;
    // A view picked by hand outlives tab changes, while choosing 0 hands control back to the tab.
    // The chooser must therefore remember the tab even when it does not use it: choose(0) answers
    // 11, the view for folder type 4, which was set while 12 was in force.
    EXPECT_EQ(views.tabChanged(6), 13);
    EXPECT_EQ(views.choose(12), 12);
    EXPECT_EQ(views.tabChanged(8), 12);
    EXPECT_EQ(views.tabChanged(4), 12);
    EXPECT_EQ(views.choose(0), 11);
    EXPECT_EQ(views.tabChanged(8), 14);
    const char* texts[] = {"Automatic", "Full Mirror", "Face Mirror", "Back", "Waist Up", "Feet"};
    const int codes[] = {0, 10, 11, 12, 13, 14};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(ImChangeMeViews[i].text, texts[i]);
        EXPECT_EQ(ImChangeMeViews[i].code, codes[i]);
    }
}

TEST(ChangeMeWidgets, TabImagesAndTooltipsFollowTheGender)
{
    const ImChangeMeWardrobeTab& face = ImChangeMeWardrobeTabs[1];
    EXPECT_EQ(face.folderType, 5);
    EXPECT_STREQ(face.femaleTooltip, "Cosmetics");
    EXPECT_STREQ(face.maleTooltip, "Grooming");
    // The list is three images for the unselected state followed by three for the selected one, so
    // mid(3) below picks out the selected half. For the face tab both halves are the same.
    EXPECT_EQ(ImChangeMeTabImages(ImChangeMeGenderFemale, face.iconStem),
              (QStringList{":/changeme-ui/femalefaceblue.png", ":/changeme-ui/femalefacegray.png",
                           ":/changeme-ui/femalefacewhite.png", ":/changeme-ui/femalefaceblue.png",
                           ":/changeme-ui/femalefacegray.png", ":/changeme-ui/femalefacewhite.png"}));
    EXPECT_EQ(ImChangeMeTabImages(ImChangeMeGenderMale, face.iconStem)[0], ":/changeme-ui/malefaceblue.png");
    // Hair's on state is white, gray and gold.
    EXPECT_EQ(ImChangeMeTabImages(ImChangeMeGenderFemale, "hair").mid(3),
              (QStringList{":/changeme-ui/femalehairwhite.png", ":/changeme-ui/femalehairgray.png",
                           ":/changeme-ui/femalehairgold1.png"}));
    const int order[] = {4, 5, 9, 6, 7, 8, 10};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ImChangeMeWardrobeTabs[i].folderType, order[i]);
}

TEST(ChangeMeWidgets, TabsAreTheirIconsOnTheWestAndTheirPagesSurvive)
{
    ImTestApp();
    // The page lives on the stack and is declared outside the inner block, so it outlives the tab
    // widget. addTab() makes it a child, and a QWidget deletes its children; the tab widget has to
    // let its pages go first or it would delete a stack object.
    QWidget page;
    {
        ChangeMeTabWidget tabs(nullptr, QSize(36, 36));
        EXPECT_EQ(tabs.tabPosition(), QTabWidget::West);
        EXPECT_EQ(tabs.minimumHeight(), 266);
        tabs.addTab(&page, QString());
        EXPECT_EQ(tabs.tabBar()->tabRect(0).size().isEmpty(), false);
        EXPECT_EQ(tabs.iconSize(), QSize(36, 36));
    }
    // The page is still there, without a parent.
    EXPECT_EQ(page.parent(), nullptr);
}

}  // namespace

namespace {

TEST(ChangeMeWidgets, EveryTabImageIsInTheResourcesAndTheIconTurnsThem)
{
    ImTestApp();
    int images = 0;
    QSet<QString> names;
    for (int gender : {ImChangeMeGenderMale, ImChangeMeGenderFemale})
        for (const ImChangeMeWardrobeTab& tab : ImChangeMeWardrobeTabs)
            for (const QString& name : ImChangeMeTabImages(gender, tab.iconStem)) {
                names.insert(name);
                EXPECT_FALSE(QPixmap(name).isNull()) << name.toStdString();
                ++images;
            }
    // 2 genders x 7 tabs x 6 images. Fewer names are distinct because the two states of a tab can
    // share files: the face tab's six entries name only three.
    EXPECT_EQ(images, 84);
    EXPECT_EQ(names.size(), 44);
    // The icon holds each image at 36 x 36, turned clockwise: the image's top-left corner goes to
    // the top-right.
    const QImage source = QImage(QStringLiteral(":/changeme-ui/femalehairgold1.png"))
                              .scaled(36, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    const QImage turned = ImChangeMeTabPixmap(QStringLiteral(":/changeme-ui/femalehairgold1.png"))
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(turned.size(), QSize(36, 36));
    // Inside the tile; the two smooth scalings round a little differently.
    for (int y = 5; y <= 30; y += 5)
        for (int x = 5; x <= 30; x += 5) {
            // A clockwise quarter turn of a 36 x 36 image takes (x, y) to (35 - y, x); for example
            // (5, 10) lands on (25, 5).
            const QRgb a = turned.pixel(35 - y, x), b = source.pixel(x, y);
            ASSERT_NEAR(qRed(a), qRed(b), 10) << x << "," << y;
            ASSERT_NEAR(qGreen(a), qGreen(b), 10) << x << "," << y;
            ASSERT_NEAR(qBlue(a), qBlue(b), 10) << x << "," << y;
            ASSERT_NEAR(qAlpha(a), qAlpha(b), 10) << x << "," << y;
        }
    // Turned the other way it would not match: the glyph is not symmetric.
    int differing = 0;
    // The anticlockwise mapping, (x, y) to (y, 35 - x), over the same 36 points. A difference
    // above 40 is well past the tolerance of 10 used above, so at least four such points show that
    // the direction was really tested.
    for (int y = 5; y <= 30; y += 5)
        for (int x = 5; x <= 30; x += 5)
            differing += std::abs(qBlue(turned.pixel(y, 35 - x)) - qBlue(source.pixel(x, y))) > 40;
    EXPECT_GT(differing, 3);
    const QIcon icon = ImChangeMeTabIcon(ImChangeMeGenderFemale, "hair");
    EXPECT_FALSE(icon.pixmap(QSize(36, 36), QIcon::Active, QIcon::On).isNull());
}

}  // namespace
