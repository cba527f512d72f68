/*
 * Keeps a child widget centred at a fixed shape, builds icon-only tabs, and maps wardrobe folder
 * types and genders to view codes and tab images. The aspect widget places its child again after a
 * new child, a new ratio or a resize. Tab icons go from six image names through scaled and turned
 * pixmaps into one QIcon, and the order of the names decides which state shows which image.
 */
#include "ImQt/ChangeMeWidgets.h"

#include <QResizeEvent>
#include <QSizePolicy>
#include <QTransform>

#include <cstring>

FixedAspectRatioWidget::FixedAspectRatioWidget(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setMinimumHeight(50);
}

void FixedAspectRatioWidget::setChild(QWidget* child)
{
    child_ = child;
    if (child_ != nullptr) {
        // Takes ownership and, as setParent does, hides the child, so the caller has to show it. A
        // previous child keeps its parent.
        child_->setParent(this);
        layOut();
    }
}

void FixedAspectRatioWidget::setAspectRatio(float ratio)
{
    ratio_ = ratio;
    layOut();
}

QRect FixedAspectRatioWidget::childGeometry(const QSize& size, float ratio)
{
    const int w = size.width();
    const int h = size.height();
    if (ratio <= 0.0f || w <= 0)
        return QRect(0, 0, w, h);
    // At ratio 0.75, 200 x 300 is too tall: the child is 200 x 150 at y 75. 400 x 150 is too wide:
    // the child is 200 x 150 at x 100.
    if (static_cast<float>(h) / static_cast<float>(w) > ratio) {
        const int childHeight = static_cast<int>(static_cast<float>(w) * ratio);
        return QRect(0, (h - childHeight) / 2, w, childHeight);
    }
    const int childWidth = static_cast<int>(static_cast<float>(h) / ratio);
    return QRect((w - childWidth) / 2, 0, childWidth, h);
}

void FixedAspectRatioWidget::layOut()
{
    if (child_ != nullptr)
        child_->setGeometry(childGeometry(size(), ratio_));
}

void FixedAspectRatioWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placed before the signal, so receivers find the child at its new size.
    layOut();
    emit resized(event->size());
}

QSize ChangeMeTabBar::tabSizeHint(int) const
{
    return iconSize() + QSize(4, 2);
}

ChangeMeTabWidget::ChangeMeTabWidget(QWidget* parent, const QSize& iconSize) : QTabWidget(parent)
{
    auto* bar = new ChangeMeTabBar(this);
    // Qt requires the bar to be set before tabs are added.
    setTabBar(bar);
    bar->setIconSize(iconSize);
    setIconSize(iconSize);
    setTabPosition(QTabWidget::West);
    setMinimumHeight(266);
}

ChangeMeTabWidget::~ChangeMeTabWidget()
{
    // Taking the pages out must not report tab changes to an owner that is going too.
    blockSignals(true);
    tabBar()->blockSignals(true);
    while (count() > 0) {
        QWidget* page = widget(0);
        removeTab(0);
        // removeTab does not delete the page; without this the base destructor would destroy it as
        // a child.
        if (page != nullptr)
            page->setParent(nullptr);
    }
}

int ImChangeMeAutomaticViewFor(int folderType)
{
    switch (folderType) {
    case 4:
    case 5:
    case 9: return 11;
    case 6: return 13;
    case 8: return 14;
    // Includes -1, the chooser's folder type before a tab is reported.
    default: return 10;
    }
}

QStringList ImChangeMeTabImages(int gender, const char* stem)
{
    // Any gender but male uses the female images; male, "hair" and blue give
    // ":/changeme-ui/malehairblue.png".
    const QString prefix = QStringLiteral(":/changeme-ui/") +
                           (gender == ImChangeMeGenderMale ? QStringLiteral("male") : QStringLiteral("female")) +
                           QString::fromLatin1(stem);
    const bool hair = std::strcmp(stem, "hair") == 0;
    const char* const colours[6] = {"blue", "gray", "white", hair ? "white" : "blue", "gray", hair ? "gold1" : "white"};
    QStringList names;
    for (const char* colour : colours)
        names << prefix + QString::fromLatin1(colour) + QStringLiteral(".png");
    return names;
}

QPixmap ImChangeMeTabPixmap(const QString& name)
{
    const QPixmap image(name);
    // An image that fails to load comes back null, and addPixmap then adds nothing.
    if (image.isNull())
        return image;
    return image.scaled(36, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).transformed(QTransform().rotate(90));
}

QIcon ImChangeMeTabIcon(int gender, const char* stem)
{
    const QStringList names = ImChangeMeTabImages(gender, stem);
    const QIcon::Mode modes[3] = {QIcon::Normal, QIcon::Disabled, QIcon::Active};
    QIcon icon;
    for (int i = 0; i < 6; ++i)
        icon.addPixmap(ImChangeMeTabPixmap(names[i]), modes[i % 3], i < 3 ? QIcon::Off : QIcon::On);
    return icon;
}
