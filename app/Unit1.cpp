#include "app/Unit1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/Diagnostics.h"
#include "app/MessageBox.h"
#include "app/Texts.h"
#include "platform/net/Download.h"
#include "update/PriceUpdate.h"

namespace {

constexpr QSize clientSize(304, 409);
constexpr QSize controlsExtent(302, 409);  // the right and bottom edges of the placed controls
constexpr int upperBannerHeight = 201;

// Tahoma, or where it is missing a font with Arabic glyphs, so that the texts never show boxes.
QFont windowFont(int pixelHeight, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic UI"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// The scrolled client area: the upper banner follows its width, the other controls stay put.
class ClientArea : public QWidget {
  public:
    using QWidget::QWidget;
    QWidget* topBanner = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        if (topBanner != nullptr) topBanner->setGeometry(0, 0, width(), upperBannerHeight);
        QWidget::resizeEvent(event);
    }
};

QLabel* banner(const QString& resource, QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setPixmap(QPixmap(resource));
    picture->setScaledContents(true);
    picture->setFocusPolicy(Qt::NoFocus);
    return picture;
}

}  // namespace

TForm1::TForm1(SiteValues site, FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      StringGrid1(30, 1500),
      Image2(nullptr),
      qgeneral(ADOConnection1),
      Image1(nullptr),
      UploadBut(nullptr),
      site_(std::move(site)),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(texts::windowCaption));
    setLayoutDirection(Qt::LeftToRight);
    setFont(windowFont(11, false));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    ADOConnection1.commandTimeout = site_.commandTimeout;
    qgeneral.commandTimeout = site_.commandTimeout;

    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setBackgroundRole(QPalette::Window);
    scroller_->setWidgetResizable(true);
    scroller_->setWidget(buildClientArea());
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroller_);

    resize(clientSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect placed(QPoint(), clientSize);
        placed.moveCenter(screen->availableGeometry().center());
        move(placed.topLeft());
    }
}

QWidget* TForm1::buildClientArea() {
    auto* area = new ClientArea;
    area->setMinimumSize(controlsExtent);
    area->setFocusPolicy(Qt::NoFocus);

    Image2 = banner(QStringLiteral(":/banners/upper.jpg"), area);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(0, 0, clientSize.width(), upperBannerHeight);
    area->topBanner = Image2;

    Image1 = banner(QStringLiteral(":/banners/lower.jpg"), area);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 288, 302, 121);

    UploadBut = new TTeButton(QString::fromUtf8(texts::uploadCaption), area);
    UploadBut->setObjectName(QStringLiteral("UploadBut"));
    UploadBut->setGeometry(8, 224, 273, 49);
    UploadBut->setFont(windowFont(19, true));
    QPalette red = UploadBut->palette();
    red.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
    red.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
    UploadBut->setPalette(red);
    connect(UploadBut, &QPushButton::clicked, this,
            [this] { runGuarded([this] { TeButton1Click(); }); });
    return area;
}

void TForm1::FormShow() {
    try {
        ADOConnection1.open(site_.connectionText);
    } catch (...) {
        diagnostics::connectFailed(site_.connectionText, std::current_exception());
        services_.showMessage(QString::fromUtf8(texts::connectionProblem));
        UploadBut->setEnabled(false);
        return;
    }
    try {
        const int status =
            net::downloadToFile(site_.workbookUrl, site_.localWorkbook, {site_.caBundle});
        if (status != 0) {
            diagnostics::downloadFailed(status);
            services_.showMessage(QString::fromUtf8(texts::downloadProblem));
            close();
            UploadBut->setEnabled(false);
        } else {
            UploadBut->setEnabled(true);
        }
    } catch (...) {
        services_.showMessage(QString::fromUtf8(texts::downloadProblem));
    }
}

void TForm1::FormClose() {
    net::removeDownloadedFile(site_.localWorkbook);
}

void TForm1::TeButton1Click() {
    switch (runPriceUpdate(StringGrid1, qgeneral, site_.localWorkbook)) {
        case UpdateOutcome::Completed:
            services_.showMessage(QString::fromUtf8(texts::updateCompleted));
            break;
        case UpdateOutcome::LoadFailed:
            services_.showMessage(QString::fromUtf8(texts::loadFailed));
            break;
        case UpdateOutcome::StoppedPartWay:
            services_.showMessage(QString::fromUtf8(texts::stoppedPartWay));
            break;
    }
}

void TForm1::showEvent(QShowEvent* event) {
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        runGuarded([this] { FormShow(); });
        if (UploadBut->isEnabled()) UploadBut->setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program: the window is not hidden, the loop ends at its
    // next turn.
    runGuarded([this] { FormClose(); });
    if (services_.requestQuit) services_.requestQuit();
    event->ignore();
}
