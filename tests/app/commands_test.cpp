// Connect and read through the window on the simulated board: what they log, the file the
// read writes, and one command at a time while a read lets the window's events in.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "files/executable_directory.h"
#include "jtag/hex8.h"
#include "program/program_state.h"
#include "program/shell.h"
#include "tests/app/form_harness.h"
#include "tests/app/suites.h"
#include "tests/support/built_trap.h"

namespace app_tests {
namespace {

constexpr std::uint32_t kOneMegabyte = 0x100000;  // F1: 0x7FF00000..0x7FFFFFFF

QStringList ConnectLines() {
  return {QStringLiteral("Init JTAG"),
          QStringLiteral("IDCODE : 10C01041"),
          QStringLiteral("CPU : STi5512"),
          QStringLiteral("Stop CPU"),
          QStringLiteral("Clear Trap : Bekleyiniz!..."),
          QStringLiteral("Load Trap -> Ram : Bekleyiniz!..."),
          QStringLiteral("Load Trap : LEN Ok"),
          QStringLiteral("Init Trap : Bekleyiniz!..."),
          QString::fromStdString("Trap_Wptr " + jtag::Hex8(testing_support::kBuiltTrapWptr)),
          QStringLiteral("Trap_Iptr 80000140"),
          QStringLiteral("Start Trap  : Bekleyiniz!..."),
          QStringLiteral("Load EMI : Bekleyiniz!..."),
          QStringLiteral("Init OK :)"),
          QStringLiteral("---------------------")};
}

QStringList ReadLines() {
  return {QStringLiteral("Init JTAG"), QStringLiteral("CPU OK"),
          QStringLiteral("ADR Oku [7FF00000]:LEN[00100000]"), QStringLiteral("ADR Okundu"),
          QStringLiteral("---------------------")};
}

// Runs `action` once from the window's event queue: at the first point the running command
// lets events in.
template <typename Action>
void AtNextEvents(QObject* context, Action action) {
  QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

}  // namespace

class CommandTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FormOnSimBoards> board_;
  std::unique_ptr<QTemporaryDir> dir_;

  app::TForm1& Form() { return board_->window.form; }
  FakeDialogs& Dialogs() { return board_->window.dialogs; }
  // The last 1 MB of the board's flash: what a read with F1 must bring back.
  QByteArray UpperMegabyte() const {
    const auto& flash = board_->boards.lpt1.Flash();
    const auto* end = reinterpret_cast<const char*>(flash.data() + flash.size());
    return QByteArray(end - kOneMegabyte, kOneMegabyte);
  }

 private slots:
  void init() {
    board_ = std::make_unique<FormOnSimBoards>();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    Form().show();
  }
  void cleanup() {
    board_.reset();
    dir_.reset();
  }

  void ConnectClearsTheLogAndStartsTheTrapOutOfTheBox() {
    QTest::mouseClick(Form().Button5, Qt::LeftButton);
    QCOMPARE(LogLines(Form()), ConnectLines());
    QVERIFY(Dialogs().errors.empty());
    QVERIFY(board_->boards.lpt1.TrapRunning());
  }

  void ConnectEraseWriteAndReadDoTheWholeJob() {
    QByteArray image(10000, Qt::Uninitialized);
    for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 29 + 5);
    const QString image_file = dir_->filePath(QStringLiteral("image.bin"));
    {
      QFile file(image_file);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(image);
    }
    Dialogs().open_choice = image_file;
    Dialogs().save_choice = dir_->filePath(QStringLiteral("back.bin"));

    QTest::mouseClick(Form().Button5, Qt::LeftButton);
    QTest::mouseClick(Form().Button6, Qt::LeftButton);
    QTest::mouseClick(Form().Button7, Qt::LeftButton);
    QTest::mouseClick(Form().Button8, Qt::LeftButton);

    const QStringList erase = {
        QStringLiteral("Init JTAG"),
        QStringLiteral("CPU OK"),
        QString::fromStdString("Trap_Wptr : " + jtag::Hex8(testing_support::kBuiltTrapWptr)),
        QStringLiteral("ADRyi Sil[7FF00000] : Bekleyiniz!..."),
        QStringLiteral("Silme Tamam   !!!"),
        QStringLiteral("---------------------")};
    const QStringList write = {
        QStringLiteral("Init JTAG"), QStringLiteral("CPU OK"),
        QString::fromStdString("Trap_Wptr : " + jtag::Hex8(testing_support::kBuiltTrapWptr)),
        QStringLiteral("ADR Flasha Yaz [7FF00000] LEN[00002710] : "
                       "Bekleyiniz!..."),
        QStringLiteral("Flash Yazildi  "), QStringLiteral("---------------------"),
        // The read-back, in the command line's lines.
        QStringLiteral("Init JTAG"), QStringLiteral("CPU OK"),
        QStringLiteral("Verify [7FF00000]:LEN[00002710]"), QStringLiteral("Verify OK"),
        QStringLiteral("---------------------")};
    QCOMPARE(LogLines(Form()), ConnectLines() + erase + write + ReadLines());
    QCOMPARE(Dialogs().open_requests.size(), std::size_t{1});
    QCOMPARE(Dialogs().open_requests.front().name_filter,
             QStringLiteral("BIN files (*.bin);;All files (*)"));

    QFile back(dir_->filePath(QStringLiteral("back.bin")));
    QVERIFY(back.open(QIODevice::ReadOnly));
    const QByteArray flash = back.readAll();
    QVERIFY2(flash.left(image.size()) == image, "the flash does not hold the image");
    QVERIFY2(flash.mid(image.size()) == QByteArray(kOneMegabyte - image.size(), '\xFF'),
             "the flash beyond the image is not erased");
    QVERIFY(board_->boards.lpt1.Violations().empty());
  }

  void ReadWritesTheFlashIntoTheChosenFile() {
    // A name outside ASCII reaches the command in the file system's encoding.
    const QString file = dir_->filePath(QStringLiteral("okuma_çıktı.bin"));
    Dialogs().save_choice = file;
    QTest::mouseClick(Form().Button8, Qt::LeftButton);

    QCOMPARE(LogLines(Form()), HelpText() + ReadLines());
    QCOMPARE(Dialogs().save_requests.size(), std::size_t{1});
    const app::FileDialogRequest& asked = Dialogs().save_requests.front();
    QCOMPARE(asked.name_filter, QStringLiteral("BIN files (*.bin);;All files (*)"));
    QCOMPARE(asked.directory, QString::fromStdString(files::ExecutableDirectory()));
    QCOMPARE(asked.default_suffix, QStringLiteral("bin"));

    QFile image(file);
    QVERIFY(image.open(QIODevice::ReadOnly));
    QVERIFY2(image.readAll() == UpperMegabyte(), "file differs from the board's flash");
    // The display shows the last address the read refreshed it with.
    QCOMPARE(Form().Label1->text(), QStringLiteral("7FFFFF00"));
  }

  void WindowHandlesItsEventsWhileAReadRuns() {
    Dialogs().save_choice = dir_->filePath(QStringLiteral("image.bin"));
    // Re-queued at every visit: each visit is one time the read let events in.
    QStringList addresses_seen;
    bool finished_seen = false;
    bool read_over = false;
    std::function<void()> visit = [&] {
      if (read_over) return;
      addresses_seen.append(Form().Label1->text());
      finished_seen |= LogLines(Form()).contains(QStringLiteral("ADR Okundu"));
      AtNextEvents(&Form(), visit);
    };
    AtNextEvents(&Form(), visit);
    QTest::mouseClick(Form().Button8, Qt::LeftButton);
    read_over = true;
    QCoreApplication::processEvents();  // the last visit, queued at the read's end

    QVERIFY(!finished_seen);
    addresses_seen.removeDuplicates();
    QVERIFY2(addresses_seen.size() > 2, "the address display did not move between events");
    QCOMPARE(LogLines(Form()), HelpText() + ReadLines());
  }

  void CommandClicksDuringAReadAreIgnored() {
    Dialogs().save_choice = dir_->filePath(QStringLiteral("image.bin"));
    bool clicked = false;
    AtNextEvents(&Form(), [&] {
      Form().Button5->click();  // a connect would clear the log
      Form().Button8->click();  // a second read would ask for a file again
      clicked = true;
    });
    QTest::mouseClick(Form().Button8, Qt::LeftButton);
    QCoreApplication::processEvents();  // had the read let no events in, the clicks come now

    QVERIFY(clicked);
    QCOMPARE(LogLines(Form()), HelpText() + ReadLines());
    QCOMPARE(Dialogs().save_requests.size(), std::size_t{1});

    // Once the read has ended, commands run again.
    QTest::mouseClick(Form().Button5, Qt::LeftButton);
    QCOMPARE(LogLines(Form()), ConnectLines());
  }

  void CloseDuringAReadWaitsForItsEnd() {
    Dialogs().save_choice = dir_->filePath(QStringLiteral("image.bin"));
    bool open_after_close_request = false;
    bool target_held_during_read = false;
    AtNextEvents(&Form(), [&] {
      Form().close();
      open_after_close_request = Form().isVisible();
      target_held_during_read = board_->boards.lpt1.State() != sim::TapState::kTestLogicReset;
    });
    QTest::mouseClick(Form().Button8, Qt::LeftButton);
    QCoreApplication::processEvents();

    QVERIFY(open_after_close_request);
    QVERIFY(target_held_during_read);
    QCOMPARE(LogLines(Form()), HelpText() + ReadLines());
    QVERIFY2(!Form().isVisible(), "the close was not carried out after the read");
    // FormClose ran: TRST low holds the TAP in reset.
    QCOMPARE(board_->boards.lpt1.State(), sim::TapState::kTestLogicReset);
  }
};

int RunCommandTests(int argc, char** argv) {
  CommandTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace app_tests

#include "commands_test.moc"
