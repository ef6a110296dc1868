// The main window's construction: its banners, button and client area, and its show and close.
#include "app/Unit1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/LocalWorkbook.h"
#include "app/MessageBox.h"
#include "app/Placement.h"
#include "app/Texts.h"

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

// scripts/lib/program.sh reads this line to press the button as a user would.
constexpr QRect uploadButtonPlace(8, 224, 273, 49);

// The slim bar in the free strip between the button (bottom 273) and the lower banner (top 288).
constexpr QRect progressPlace(8, 278, 273, 6);
constexpr QRect notePlace(8, 273, 294, 15);

}  // namespace

TForm1::TForm1(SiteValues site, FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Image2(nullptr),
      Image1(nullptr),
      UploadBut(nullptr),
      UpdateProgress(nullptr),
      ClosingNote(nullptr),
      localWorkbook_(site.localWorkbook) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(texts::windowCaption));
    setLayoutDirection(Qt::LeftToRight);
    setFont(windowFont(11, false));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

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
    placeAtCentre(*this);
    controller_ = std::make_unique<Controller>(*this, std::move(site), services);
}

TForm1::~TForm1() = default;

QWidget* TForm1::buildClientArea() {
    auto* area = new ClientArea;
    area->setMinimumSize(controlsExtent);
    area->setFocusPolicy(Qt::NoFocus);

    Image2 = banner(QStringLiteral(":/banners/upper.jpg"), area);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setAccessibleName(QString::fromUtf8(texts::upperBannerName));
    Image2->setGeometry(0, 0, clientSize.width(), upperBannerHeight);
    area->topBanner = Image2;

    Image1 = banner(QStringLiteral(":/banners/lower.jpg"), area);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QString::fromUtf8(texts::lowerBannerName));
    Image1->setGeometry(0, 288, 302, 121);

    UploadBut = new TTeButton(QString::fromUtf8(texts::uploadCaption), area);
    UploadBut->setObjectName(QStringLiteral("UploadBut"));
    UploadBut->setGeometry(uploadButtonPlace);
    UploadBut->setFont(windowFont(19, true));
    QPalette red = UploadBut->palette();
    red.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
    red.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
    UploadBut->setPalette(red);
    connect(UploadBut, &QPushButton::clicked, this,
            [this] { runGuarded([this] { TeButton1Click(); }); });

    UpdateProgress = new QProgressBar(area);
    UpdateProgress->setObjectName(QStringLiteral("UpdateProgress"));
    UpdateProgress->setAccessibleName(QString::fromUtf8(texts::progressName));
    UpdateProgress->setGeometry(progressPlace);
    UpdateProgress->setTextVisible(false);
    UpdateProgress->setFocusPolicy(Qt::NoFocus);
    UpdateProgress->hide();

    ClosingNote = new QLabel(QString::fromUtf8(texts::closingAfterRun), area);
    ClosingNote->setObjectName(QStringLiteral("ClosingNote"));
    ClosingNote->setGeometry(notePlace);
    ClosingNote->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ClosingNote->hide();
    return area;
}

void TForm1::FormShow() {
    controller_->prepare();
}

void TForm1::FormClose() {
    LocalWorkbook::remove(localWorkbook_);
}

void TForm1::TeButton1Click() {
    controller_->press();
}

void TForm1::endProgram() {
    controller_->endNow();
}

bool TForm1::isBusy() const noexcept {
    return controller_->step() != Controller::Step::None;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        runGuarded([this] { FormShow(); });
    }
}

// Closing the main window ends the program: the window is not hidden, the loop ends at its
// next turn, at once or when the step in hand has ended.
void TForm1::closeEvent(QCloseEvent* event) {
    event->ignore();
    controller_->closeBox();
}
