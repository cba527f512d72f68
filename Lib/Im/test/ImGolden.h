// Screenshots compared with committed golden images in test/data/golden/: per channel within 2,
// at most 0.1 % of the pixels differing. On a mismatch the actual and a difference image go to
// golden-out/ in the working folder; ZAMTA_UPDATE_GOLDENS=1 rewrites the goldens instead.
#pragma once

#include <QColor>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Pixels of the image that differ from the golden by more than 2 in some channel; -1 when the
// golden is missing or of another size. Never writes the golden. The difference image (red
// where they differ) goes to *diff when asked.
inline long long GoldenDifference(const QImage& image, const char* name, QImage* diff = nullptr)
{
    const QString golden = QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/golden/") + QString::fromLatin1(name) + ".png";
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_ARGB32);
    if (expected.isNull() || expected.size() != actual.size())
        return -1;
    if (diff != nullptr) {
        *diff = QImage(actual.size(), QImage::Format_ARGB32);
        diff->fill(Qt::black);
    }
    long long differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
            if (d > 2) {
                ++differing;
                if (diff != nullptr)
                    diff->setPixel(x, y, qRgb(255, 255, 255));
            }
        }
    return differing;
}

// True while ZAMTA_UPDATE_GOLDENS=1 has CompareWithGolden rewrite the goldens.
inline bool UpdatingGoldens()
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// Empty when the image matches its golden, else what differs. At most 0.1 % of the pixels may
// differ, and no more than allowed when that is given (below the smallest change a test asserts).
inline std::string CompareWithGolden(const QImage& image, const char* name, long long allowed = -1)
{
    const QString golden = QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/golden/") + QString::fromLatin1(name) + ".png";
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    if (UpdatingGoldens()) {
        QDir().mkpath(QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/golden"));
        return actual.save(golden) ? std::string() : "cannot write " + golden.toStdString();
    }
    QImage diff;
    const long long differing = GoldenDifference(actual, name, &diff);
    const long long share = static_cast<long long>(actual.width()) * actual.height() / 1000;
    const long long limit = allowed >= 0 ? std::min(allowed, share) : share;
    std::string problem;
    if (differing < 0)
        problem = "no golden of this size: " + golden.toStdString();
    else if (differing > limit)
        problem = std::to_string(differing) + " pixels differ from " + golden.toStdString();
    if (!problem.empty()) {
        QDir().mkpath(QStringLiteral("golden-out"));
        actual.save(QStringLiteral("golden-out/") + QString::fromLatin1(name) + ".actual.png");
        if (!diff.isNull())
            diff.save(QStringLiteral("golden-out/") + QString::fromLatin1(name) + ".diff.png");
    }
    return problem;
}

// The bundled regular font at a fixed pixel size, so that goldens do not follow the machine's.
inline QFont GoldenFont(int pixelSize = 12)
{
    static const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/im-ui/fonts/MtMeRo__.ttf"));
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
