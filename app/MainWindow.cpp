// The main window's construction: its banners, button and client area, and its show and close.
#include "app/MainWindow.h"

#include <ProgramConstants.h>

#include <QApplication>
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

namespace app {

namespace {

// The window's starting size, and the width the upper banner has until the first resize.
constexpr QSize clientSize(304, 409);
// The lower banner sets both: 0 + 302 across and 288 + 121 = 409 down.
constexpr QSize controlsExtent(302, 409);  // the right and bottom edges of the placed controls
constexpr int upperBannerHeight = 201;

// Tahoma, or where it is missing a font with Arabic glyphs, so that the texts never show boxes.
QFont windowFont(int pixelHeight, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic UI"),
                      QStringLiteral("DejaVu Sans")});
    // The size is in pixels because the controls have fixed pixel places, which text sized in
    // points could outgrow on a screen of higher density.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// The scrolled client area: the upper banner follows its width, the other controls stay put.
class ClientArea : public QWidget {
  public:
    using QWidget::QWidget;
    // Null until buildClientArea() has made the banner, so a resize before that leaves it alone.
    QWidget* topBanner = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        if (topBanner != nullptr) topBanner->setGeometry(0, 0, width(), upperBannerHeight);
        QWidget::resizeEvent(event);
    }
};

// The picture is stretched to whatever geometry the caller gives the label, without keeping its
// proportions. The parent owns the label.
QLabel* banner(const QString& resource, QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setPixmap(QPixmap(resource));
    picture->setScaledContents(true);
    picture->setFocusPolicy(Qt::NoFocus);
    return picture;
}

constexpr QRect rectangle(program_constants::Place place) {
    return {place.x, place.y, place.width, place.height};
}

// Held by CMake, for the scripts that press the button and watch the bar as a user would.
constexpr QRect updateButtonPlace = rectangle(program_constants::updateButtonPlace);
// The slim bar in the free strip between the button (bottom 273) and the lower banner (top 288).
constexpr QRect progressPlace = rectangle(program_constants::progressPlace);
// Fills the strip above the lower banner: 273 + 15 = 288, that banner's top, and 8 + 294 = 302,
// the right edge of the controls.
constexpr QRect notePlace(8, 273, 294, 15);

}  // namespace

// The hints are listed one by one, so the title bar gets a system menu and a close button but no
// minimise or maximise button. The workbook path is copied in the initialiser list because the
// body later moves `site` into the controller.
MainWindow::MainWindow(SiteValues site, WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      titleBanner(nullptr),
      contactBanner(nullptr),
      updateButton(nullptr),
      updateProgress(nullptr),
      closingNote(nullptr),
      localWorkbook_(site.localWorkbook) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(texts::windowCaption));
    setLayoutDirection(Qt::LeftToRight);
    setFont(windowFont(11, false));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setBackgroundRole(QPalette::Window);
    // The area grows with the window but not below its minimum size of 302 by 409; in a smaller
    // window it scrolls instead.
    scroller_->setWidgetResizable(true);
    scroller_->setWidget(buildClientArea());
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroller_);

    resize(clientSize);
    placeAtCentre(*this);
    // Made last, because the controller drives this window through WindowView, and those methods
    // use the button, the bar and the note without checking for null.
    controller_ =
        std::make_unique<Controller>(static_cast<WindowView&>(*this), std::move(site), services);
}

MainWindow::~MainWindow() = default;

// The area is made without a parent and belongs to the scroll area once setWidget() has taken it.
// The controls are its children, so they are destroyed with it.
QWidget* MainWindow::buildClientArea() {
    auto* area = new ClientArea;
    area->setMinimumSize(controlsExtent);
    area->setFocusPolicy(Qt::NoFocus);

    titleBanner = banner(QStringLiteral(":/banners/upper.jpg"), area);
    titleBanner->setObjectName(QStringLiteral("titleBanner"));
    titleBanner->setAccessibleName(QString::fromUtf8(texts::titleBannerName));
    titleBanner->setGeometry(0, 0, clientSize.width(), upperBannerHeight);
    // From here on each resize of the area sets the banner's width again; its height stays 201.
    area->topBanner = titleBanner;

    contactBanner = banner(QStringLiteral(":/banners/lower.jpg"), area);
    contactBanner->setObjectName(QStringLiteral("contactBanner"));
    contactBanner->setAccessibleName(QString::fromUtf8(texts::contactBannerName));
    contactBanner->setGeometry(0, 288, 302, 121);

    updateButton = new SkinnedButton(QString::fromUtf8(texts::updateButtonCaption), area);
    updateButton->setObjectName(QStringLiteral("updateButton"));
    updateButton->setGeometry(updateButtonPlace);
    updateButton->setFont(windowFont(19, true));
    QPalette red = updateButton->palette();
    // Only the active and inactive groups turn red, so a disabled button keeps the palette's own
    // disabled text colour.
    red.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
    red.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
    updateButton->setPalette(red);
    connect(updateButton, &QPushButton::clicked, this, [this] { onUpdateClicked(); });

    updateProgress = new QProgressBar(area);
    updateProgress->setObjectName(QStringLiteral("updateProgress"));
    updateProgress->setAccessibleName(QString::fromUtf8(texts::progressName));
    updateProgress->setGeometry(progressPlace);
    updateProgress->setTextVisible(false);
    updateProgress->setFocusPolicy(Qt::NoFocus);
    // The bar and the note start hidden; showState() decides when either is seen.
    updateProgress->hide();

    closingNote = new QLabel(QString::fromUtf8(texts::closingAfterRun), area);
    closingNote->setObjectName(QStringLiteral("closingNote"));
    closingNote->setGeometry(notePlace);
    closingNote->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    closingNote->hide();
    return area;
}

void MainWindow::onShown() {
    controller_->prepare();
}

void MainWindow::onUpdateClicked() {
    controller_->press();
}

void MainWindow::endProgram() {
    controller_->endNow();
}

bool MainWindow::isBusy() const noexcept {
    return controller_->step() != Controller::Step::None;
}

const WorkerParts& MainWindow::workerParts() const noexcept {
    return controller_->parts();
}

void MainWindow::enableUpdate(bool enabled) {
    updateButton->setEnabled(enabled);
}

void MainWindow::focusUpdate(Focus why) {
    updateButton->setFocus(why == Focus::Ready ? Qt::ActiveWindowFocusReason
                                               : Qt::OtherFocusReason);
}

// Each call sets the cursor, the bar and the note together, so a flag passed as false also undoes
// what an earlier call showed.
void MainWindow::showState(bool busy, bool progress, bool closing) {
    if (busy) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
    updateProgress->setVisible(progress);
    closingNote->setVisible(closing);
}

void MainWindow::startProgress() {
    // A range of 0 to 0 makes QProgressBar show a busy indicator, for the time before the number
    // of rows is known.
    updateProgress->setRange(0, 0);
}

void MainWindow::showProgress(int rowsDone, int rowsToWrite) {
    // The range goes first, because QProgressBar can ignore a value outside the range it has. With
    // 3 of 12 rows done the bar is a quarter full; with 0 rows to write the range is 0 to 0 again,
    // the busy look.
    updateProgress->setRange(0, rowsToWrite);
    updateProgress->setValue(rowsDone);
}

void MainWindow::closeWindow() {
    // This does not hide the window: the request arrives at closeEvent(), which refuses it and
    // passes it to the controller, just as for the close box.
    close();
}

void MainWindow::closeMessages() {
    // topLevelWidgets() returns a list of its own, so closing windows does not disturb the loop
    // over it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isModal() && window->isVisible()) window->close();
    }
}

void MainWindow::deleteLocalWorkbook() {
    // Uses the path copied at construction, as the site values now belong to the controller.
    LocalWorkbook::remove(localWorkbook_);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are passed over, and shown_ keeps a later show() from preparing the
    // controller a second time.
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        onShown();
    }
}

// Closing the main window ends the program: the window is not hidden, the loop ends at its
// next turn, at once or when the step in hand has ended.
void MainWindow::closeEvent(QCloseEvent* event) {
    // A close event is accepted unless it is refused, and Qt would then hide the window while a
    // step may still be running.
    event->ignore();
    controller_->closeBox();
}

}  // namespace app
