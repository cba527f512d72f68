// The change-me window's small widgets and tables: the widget that keeps its child at a fixed
// aspect ratio, the icon-only wardrobe tabs on the west side, the camera views and the wardrobe
// tabs with their tooltips and images by gender.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

// Keeps its child at a height-over-width ratio, centred; without a ratio the child fills it.
class FixedAspectRatioWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FixedAspectRatioWidget(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Height over width; -1 for none.
    void setAspectRatio(float ratio);
    float aspectRatio() const { return ratio_; }
    // The child's place in a widget of that size.
    static QRect childGeometry(const QSize& size, float ratio);

signals:
    void resized(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    QWidget* child_ = nullptr;
    float ratio_ = -1.0f;
};

// A tab is just its icon.
class ChangeMeTabBar : public QTabBar
{
    Q_OBJECT

public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override;
};

// Icon-only tabs on the west side. Its pages belong to others: they lose their parent, not their
// life, when the tabs go.
class ChangeMeTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    ChangeMeTabWidget(QWidget* parent, const QSize& iconSize);
    ~ChangeMeTabWidget() override;
};

// The camera views: codes handed to the avatar's view control and the menu's texts.
struct ImChangeMeView
{
    int code;
    const char* text;
};
constexpr ImChangeMeView ImChangeMeViews[] = {{0, "Automatic"}, {10, "Full Mirror"}, {11, "Face Mirror"},
                                              {12, "Back"},     {13, "Waist Up"},    {14, "Feet"}};
constexpr int ImChangeMeAutomaticView = 0;
// The view "Automatic" stands for on a tab of that wardrobe folder type.
int ImChangeMeAutomaticViewFor(int folderType);

// The wardrobe tabs, in order.
struct ImChangeMeWardrobeTab
{
    int folderType;
    const char* maleTooltip;
    const char* femaleTooltip;
    const char* iconStem;
};
constexpr ImChangeMeWardrobeTab ImChangeMeWardrobeTabs[] = {{4, "Hair Styles", "Hair Styles", "hair"},
                                                            {5, "Grooming", "Cosmetics", "face"},
                                                            {9, "Accessories", "Accessories", "accessories"},
                                                            {6, "Tops", "Tops", "tops"},
                                                            {7, "Bottoms", "Bottoms", "bottoms"},
                                                            {8, "Footwear", "Footwear", "shoes"},
                                                            {10, "Outfit Favorites", "Outfit Favorites", "lookset"}};

// Avatar genders as the change-me window knows them.
constexpr int ImChangeMeGenderUnknown = 0;
constexpr int ImChangeMeGenderFemale = 1;
constexpr int ImChangeMeGenderMale = 2;

// A tab icon's six image names: off normal, off disabled, off active, on normal, on disabled, on
// active (":/changeme-ui/" + gender + stem + colour + ".png").
QStringList ImChangeMeTabImages(int gender, const char* stem);
// A tab's icon from its six images, each scaled to 36 x 36 and turned a quarter turn clockwise
// (the tabs stand on the west side).
QIcon ImChangeMeTabIcon(int gender, const char* stem);
// One image as the icon holds it.
QPixmap ImChangeMeTabPixmap(const QString& name);

// The view the avatar is shown from: the chosen one, or with "Automatic" the current tab's.
class ImChangeMeViewChooser
{
public:
    // The code to apply after choosing a view.
    int choose(int code)
    {
        chosen_ = code;
        return current();
    }
    // The code to apply after the current tab changed to a tree of that folder type.
    int tabChanged(int folderType)
    {
        folderType_ = folderType;
        return current();
    }
    int current() const
    {
        return chosen_ == ImChangeMeAutomaticView ? ImChangeMeAutomaticViewFor(folderType_) : chosen_;
    }
    int chosen() const { return chosen_; }

private:
    int chosen_ = ImChangeMeAutomaticView;
    int folderType_ = -1;
};
