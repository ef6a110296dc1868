// The committed artwork: banner sizes, and the icon's eight square 32-bit images for both systems.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <set>

#include "tests/app/AppTest.h"

namespace {

const int iconSizes[] = {16, 24, 32, 48, 64, 96, 128, 256};

TEST(ArtworkTest, TheBannersHaveTheirSourceSizes) {
    struct Banner {
        const char* resource;
        QSize size;
    };
    for (const Banner& banner : {Banner{":/banners/upper.jpg", QSize(534, 250)},
                                 Banner{":/banners/lower.jpg", QSize(473, 239)}}) {
        SCOPED_TRACE(banner.resource);
        QImageReader reader(QString::fromLatin1(banner.resource));
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.read().size(), banner.size);
    }
}

TEST(ArtworkTest, TheWindowsIconHoldsEightSquareImagesOf32Bits) {
    QImageReader reader(QStringLiteral(ARTWORK_DIR "/windows/price-updater.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    std::set<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(image.depth(), 32);
        EXPECT_TRUE(image.hasAlphaChannel());
        sizes.insert(image.width());
    }
    EXPECT_EQ(reader.imageCount(), 8);
    EXPECT_EQ(sizes, std::set<int>(std::begin(iconSizes), std::end(iconSizes)));
}

TEST(ArtworkTest, TheApplicationIconHasAnImageForEverySize) {
    for (int size : iconSizes) {
        SCOPED_TRACE(size);
        const QImage image(
            QStringLiteral(":/icons/hicolor/%1x%1/apps/price-updater.png").arg(size));
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(size, size)));
    }
}

}  // namespace

namespace {

// Launchers group the window with the desktop entry whose StartupWMClass is the window's class,
// which Qt takes from the application's name.
TEST(ArtworkTest, TheDesktopEntryNamesTheWindowsClass) {
    QFile entry(QStringLiteral(ARTWORK_DIR "/linux/price-updater.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QString startupClass;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1String("StartupWMClass=")))
            startupClass = line.section(QLatin1Char('='), 1);
    }
    EXPECT_EQ(startupClass, QCoreApplication::applicationName());
    EXPECT_EQ(startupClass, QGuiApplication::desktopFileName());
}

}  // namespace
