// Form1 as it opens: every control's kind, place, caption and font, the help text, the
// caption and frame of the window.
#include <QAbstractButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "app/qt/qt_application.h"
#include "tests/app/form_harness.h"
#include "tests/app/suites.h"

namespace app_tests {
namespace {

QString CaptionOf(const QWidget* widget) {
  if (const auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  return {};
}

// The width the style leaves for a control's caption, as it lays the caption out to draw it.
int CaptionRoom(const QWidget* control) {
  QStyleOptionButton option;
  option.initFrom(control);
  option.text = CaptionOf(control);
  if (qobject_cast<const QRadioButton*>(control))
    return control->style()
        ->subElementRect(QStyle::SE_RadioButtonContents, &option, control)
        .width();
  if (qobject_cast<const QAbstractButton*>(control))
    return control->style()
        ->subElementRect(QStyle::SE_PushButtonContents, &option, control)
        .width();
  return control->width();
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT

 private:
  QWidget* Control(const QString& name) {
    if (name == QLatin1String("Form1")) return &board_->window.form;
    return board_->window.form.findChild<QWidget*>(name);
  }

  std::unique_ptr<FormOnRecordingPort> board_;

 private slots:
  void init() { board_ = std::make_unique<FormOnRecordingPort>(); }
  void cleanup() { board_.reset(); }

  void ControlHasItsKindParentPlaceAndCaption_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    auto row = [](const char* name, const char* kind, const char* parent, QRect geometry,
                  const char* caption) {
      QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << geometry
                          << QString::fromLatin1(caption);
    };
    row("GroupBox1", "QGroupBox", "Form1", {1, 0, 260, 65}, "Flash Kapasitesi");
    row("F1", "QRadioButton", "GroupBox1", {8, 16, 125, 17}, "1MB(7FF00000)");
    row("F2", "QRadioButton", "GroupBox1", {8, 40, 125, 17}, "2MB(7FE00000)");
    row("GroupBox2", "QGroupBox", "Form1", {1, 65, 260, 75}, "LPT Sec ve CPU ya Baglan ");
    row("L1", "QRadioButton", "GroupBox2", {8, 18, 49, 17}, "LPT1");
    row("L2", "QRadioButton", "GroupBox2", {8, 42, 49, 17}, "LPT2");
    row("Button5", "QPushButton", "GroupBox2", {70, 18, 178, 17}, "  CPU ya Baglan   ");
    row("Button1", "QPushButton", "GroupBox2", {70, 42, 178, 17}, "CPU Baglantisini kes");
    row("GroupBox3", "QGroupBox", "Form1", {1, 140, 260, 75}, "Flash islemleri ");
    row("Button8", "QPushButton", "GroupBox3", {12, 18, 75, 17}, " OKU ");
    row("Button7", "QPushButton", "GroupBox3", {92, 18, 75, 17}, " YAZ ");
    row("Button6", "QPushButton", "GroupBox3", {172, 18, 75, 17}, " SIL ");
    row("Label1", "QLabel", "GroupBox3", {75, 44, 104, 23}, "00000000");
    row("Memo1", "QPlainTextEdit", "Form1", {0, 220, 260, 130}, "");
    row("pasek", "QStatusBar", "Form1", {0, 351, 262, 19}, "");
    row("Image1", "QLabel", "Form1", {260, 7, 90, 88}, "");
  }
  void ControlHasItsKindParentPlaceAndCaption() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    const QWidget* control = Control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QVERIFY(control->parentWidget() != nullptr);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(CaptionOf(control), caption);
    QVERIFY(control->isVisibleTo(&board_->window.form));
  }

  void ControlUsesItsFont_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    const QString form_font = QStringLiteral("MS Sans Serif");
    const QString group_font = QStringLiteral("Courier New");
    QTest::newRow("Form1") << form_font << 11 << false;
    for (const char* name : {"GroupBox1", "F1", "F2", "GroupBox2", "L1", "L2", "Button5", "Button1",
                             "GroupBox3", "Button8", "Button7", "Button6"})
      QTest::newRow(name) << group_font << 14 << false;
    QTest::newRow("Label1") << group_font << 21 << true;
    QTest::newRow("Memo1") << QStringLiteral("Courier") << 12 << false;
    QTest::newRow("pasek") << form_font << 11 << false;
  }
  void ControlUsesItsFont() {
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    const QWidget* control = Control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QCOMPARE(control->font().family(), family);
    QCOMPARE(control->font().pixelSize(), pixels);
    QCOMPARE(control->font().bold(), bold);
  }

  // With the fonts the system resolves the families to, no caption runs past its control.
  void CaptionFitsItsControl_data() {
    QTest::addColumn<int>("unused");
    for (const char* name :
         {"F1", "F2", "L1", "L2", "Button5", "Button1", "Button8", "Button7", "Button6", "Label1"})
      QTest::newRow(name) << 0;
  }
  void CaptionFitsItsControl() {
    const QWidget* control = Control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    const QFontMetrics metrics(control->font());
    const QString caption = CaptionOf(control);
    QVERIFY2(metrics.horizontalAdvance(caption) <= CaptionRoom(control),
             qPrintable(QStringLiteral("caption %1 px, room %2 px")
                            .arg(metrics.horizontalAdvance(caption))
                            .arg(CaptionRoom(control))));
    if (control != board_->window.form.Label1) QVERIFY(metrics.height() <= control->height());
  }

  void ChoicesStartOnOneMegabyteAndLpt1() {
    const app::TForm1& form = board_->window.form;
    QVERIFY(form.F1->isChecked());
    QVERIFY(!form.F2->isChecked());
    QVERIFY(form.L1->isChecked());
    QVERIFY(!form.L2->isChecked());
  }

  void EveryButtonStartsEnabledWhenThePortIsThere() {
    for (const char* name :
         {"Button5", "Button1", "Button8", "Button7", "Button6", "F1", "F2", "L1", "L2"}) {
      const QWidget* control = Control(QString::fromLatin1(name));
      QVERIFY2(control->isEnabled(), name);
    }
    QVERIFY(board_->window.dialogs.errors.empty());
  }

  void CapacityAndPortAreTwoSeparateChoices() {
    app::TForm1& form = board_->window.form;
    form.show();
    QTest::mouseClick(form.F2, Qt::LeftButton);
    QVERIFY(form.F2->isChecked());
    QVERIFY(!form.F1->isChecked());
    QVERIFY(form.L1->isChecked());
    QTest::mouseClick(form.L2, Qt::LeftButton);
    QVERIFY(form.L2->isChecked());
    QVERIFY(!form.L1->isChecked());
    QVERIFY(form.F2->isChecked());
  }

  void LogShowsTheHelpTextReadOnly() {
    const app::TForm1& form = board_->window.form;
    QCOMPARE(LogLines(form), HelpText());
    QVERIFY(form.Memo1->isReadOnly());
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The flat border: one plain line, no sunken 3-D frame.
    QCOMPARE(form.Memo1->frameShape(), QFrame::Box);
    QCOMPARE(form.Memo1->frameShadow(), QFrame::Plain);
  }

  void StatusBarHasOneEmptyPanel() {
    const QStatusBar* bar = board_->window.form.pasek;
    const QList<QLabel*> panels = bar->findChildren<QLabel*>();
    QCOMPARE(panels.size(), 1);
    QCOMPARE(panels.front()->width(), 50);
    QVERIFY(panels.front()->text().isEmpty());
    QVERIFY(bar->currentMessage().isEmpty());
    QVERIFY(!bar->isSizeGripEnabled());
  }

  void ImageShowsNothing() {
    const QLabel* image = board_->window.form.Image1;
    QVERIFY(image->pixmap().isNull());
    QVERIFY(image->text().isEmpty());
  }

  void WindowHasItsCaptionAndAFixedClientArea() {
    app::TForm1& form = board_->window.form;
    QCOMPARE(form.windowTitle(), QStringLiteral(" ZELVOK   Jtag Prog "));
    QCOMPARE(form.size(), QSize(262, 370));
    QCOMPARE(form.minimumSize(), QSize(262, 370));
    QCOMPARE(form.maximumSize(), QSize(262, 370));
  }

  void TitleBarHasOnlySystemMenuAndClose() {
    const Qt::WindowFlags flags = board_->window.form.windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  }

  void WindowOpensCentredOnTheScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = board_->window.form.geometry().center() - screen.center();
    QVERIFY2(offset.manhattanLength() <= 1, "client area not centred");
  }

  void ApplicationTitleIsZelvokJtag() {
    // The start-up the program runs, from a name it did not choose (the executable's).
    QCoreApplication::setApplicationName(QStringLiteral("app_tests"));
    app::PrepareApplication();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Zelvok Jtag"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Zelvok Jtag"));
  }
};

int RunWindowLayoutTests(int argc, char** argv) {
  WindowLayoutTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace app_tests

#include "window_layout_test.moc"
