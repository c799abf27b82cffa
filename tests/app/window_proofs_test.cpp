// What the window's commands prove on the simulated board, as the command line's do: a write
// looks at the flash before its first piece unless an erase came right before it, reads back
// what it sent, and a read on a noisy cable keeps only a dump it proved. ZELVOK_LINK=exact
// gives the reference commands alone.
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>

#include "jtag/hex8.h"
#include "program/step_plan.h"
#include "tests/app/form_harness.h"
#include "tests/app/suites.h"
#include "tests/support/built_trap.h"

namespace app_tests {
namespace {

constexpr std::uint32_t kBase = 0x7FF00000;       // F1
constexpr std::uint32_t kBase2Mb = 0x7FE00000;    // F2
constexpr std::uint32_t kOneMegabyte = 0x100000;  // the window F1 gives
constexpr std::uint32_t kPiece = 4096;
constexpr std::uint32_t kStagingBuffer = testing_support::kBuiltTrapWptr + 28;  // the buffer
constexpr std::uint32_t kTrapCmdProgram = 0x100;
const QString kSeparator = QStringLiteral("---------------------");

// Two pieces whose bytes differ from piece to piece and from the factory pattern.
QByteArray ImageB() {
  QByteArray image(2 * kPiece, Qt::Uninitialized);
  for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 29 + 5);
  return image;
}

// Every bit ImageB needs set, cleared: B cannot go over it.
QByteArray ImageA() {
  QByteArray image = ImageB();
  for (char& b : image) b = static_cast<char>(~b);
  return image;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

std::size_t ProgramCommands(const sim::Board& board) {
  return static_cast<std::size_t>(
      std::count_if(board.TrapCommands().begin(), board.TrapCommands().end(),
                    [](const sim::TrapCommandRecord& c) { return c.command == kTrapCmdProgram; }));
}

// Block reads at the write's base before the first piece was staged: the look.
bool Looked(const sim::Board& board, std::uint32_t base = kBase) {
  for (const sim::DecodedCommand& c : board.Commands()) {
    if (c.kind == sim::CommandKind::kBlockWrite && c.address == kStagingBuffer) return false;
    if (c.kind == sim::CommandKind::kBlockRead && c.address == base) return true;
  }
  return false;
}

QStringList VerifyOkLines(std::uint32_t length) {
  return {
      QStringLiteral("Flash Yazildi  "),
      kSeparator,
      QStringLiteral("Init JTAG"),
      QStringLiteral("CPU OK"),
      QString::fromStdString("Verify [" + jtag::Hex8(kBase) + "]:LEN[" + jtag::Hex8(length) + "]"),
      QStringLiteral("Verify OK"),
      kSeparator};
}

QStringList NotErasedLines(std::uint32_t address) {
  return {QString::fromStdString("Flash Silinmemis [" + jtag::Hex8(address) + "]"), kSeparator};
}

}  // namespace

class WindowProofTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FormOnSimBoards> board_;
  std::unique_ptr<QTemporaryDir> dir_;

  app::TForm1& Form() { return board_->window.form; }
  FakeDialogs& Dialogs() { return board_->window.dialogs; }
  sim::Board& Board() { return board_->boards.lpt1; }
  QString Path(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
  void Start(program::StepSettings steps) {
    board_ = std::make_unique<FormOnSimBoards>(steps);
    Form().show();
  }
  void Click(const QString& command) {
    const std::map<QString, QAbstractButton*> buttons = {
        {QStringLiteral("connect"), Form().Button5},
        {QStringLiteral("erase"), Form().Button6},
        {QStringLiteral("write"), Form().Button7},
        {QStringLiteral("read"), Form().Button8},
        {QStringLiteral("2MB"), Form().F2}};
    QTest::mouseClick(buttons.at(command), Qt::LeftButton);
  }
  // The log from the line that begins with `start`, the last one that does.
  QStringList LinesFromLast(const QString& start) {
    const QStringList lines = LogLines(Form());
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
      if (lines[i].startsWith(start)) return lines.mid(i);
    return {};
  }
  QByteArray Flash(std::uint32_t address, std::uint32_t length) {
    const auto begin = Board().Flash().begin() + (address - Board().FlashBase());
    return QByteArray(reinterpret_cast<const char*>(&*begin), length);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(WriteFile(Path("a.bin"), ImageA()));
    QVERIFY(WriteFile(Path("b.bin"), ImageB()));
    Start({});
  }
  void cleanup() {
    board_.reset();
    dir_.reset();
  }

  // The last write writes B; every write before it, A.
  void WritesOnlyWhatTheFlashTakes_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("never_erased");   // else B cannot go at kBase over A
    QTest::addColumn<std::uint32_t>("base");  // where the last write goes
    QTest::addColumn<bool>("looked");
    QTest::addColumn<std::size_t>("programs");  // by the last write
    const QStringList connect_erase = {QStringLiteral("connect"), QStringLiteral("erase")};
    QTest::newRow("never erased: the look refuses it")
        << QStringList{QStringLiteral("connect")} << true << kBase << true << std::size_t{0};
    QTest::newRow("right after an erase: no look, read back")
        << connect_erase << false << kBase << false << std::size_t{2};
    QTest::newRow("a read between: still right after the erase")
        << connect_erase + QStringList{QStringLiteral("read")} << false << kBase << false
        << std::size_t{2};
    QTest::newRow("a second write after an erase: the look refuses it")
        << connect_erase + QStringList{QStringLiteral("write")} << false << kBase << true
        << std::size_t{0};
    // The erase covered the 1 MB window only; below it the factory pattern is still there.
    QTest::newRow("after an erase of 1 MB, 2 MB chosen: the look refuses it")
        << connect_erase + QStringList{QStringLiteral("2MB")} << true << kBase2Mb << true
        << std::size_t{0};
  }
  void WritesOnlyWhatTheFlashTakes() {
    QFETCH(QStringList, commands);
    QFETCH(bool, never_erased);
    QFETCH(std::uint32_t, base);
    QFETCH(bool, looked);
    QFETCH(std::size_t, programs);
    Dialogs().open_choice = Path("a.bin");
    Dialogs().save_choice = Path("dump.bin");
    for (const QString& command : commands) Click(command);
    const QByteArray b = ImageB();
    // Where B needs a bit set that the flash has cleared first: the look's address.
    std::uint32_t refused_at = base;
    if (never_erased) {
      const QByteArray flash = Flash(base, 256);
      qsizetype i = 0;
      while (i < flash.size() && (flash[i] & b[i]) == b[i]) ++i;
      QVERIFY(i < flash.size());
      refused_at = base + static_cast<std::uint32_t>(i);
    }
    Board().ClearRecords();
    Dialogs().open_choice = Path("b.bin");
    Click(QStringLiteral("write"));

    const QStringList start = {QString::fromStdString("ADR Flasha Yaz [" + jtag::Hex8(base) +
                                                      "] LEN[00002000] : Bekleyiniz!...")};
    const bool refused = programs == 0;
    QCOMPARE(LinesFromLast(QStringLiteral("ADR Flasha Yaz")),
             start + (refused ? NotErasedLines(refused_at) : VerifyOkLines(b.size())));
    QCOMPARE(Looked(Board(), base), looked);
    QCOMPARE(ProgramCommands(Board()), programs);
    if (!refused) QVERIFY(Flash(base, b.size()) == b);
  }

  void AReadBackThatFindsADifferenceSaysWhere() {
    // Erased where the look reads (the first block of each piece), but not a byte further into
    // the second piece, where the image's word is all ones: the handler leaves such a word out,
    // and only the read-back finds the byte that programming would not have set anyway.
    std::vector<std::uint8_t> flash(2 * kOneMegabyte, 0xFF);
    const std::uint32_t stuck = kPiece + 0x200;
    flash[kOneMegabyte + stuck] = 0x00;
    Board().SetFlashImage(flash);
    QByteArray image = ImageB();
    image[stuck] = '\xFF';
    image[stuck + 1] = '\xFF';
    QVERIFY(WriteFile(Path("b.bin"), image));
    Dialogs().open_choice = Path("b.bin");
    Click(QStringLiteral("connect"));
    Click(QStringLiteral("write"));

    const QStringList expected = {
        QStringLiteral("Flash Yazildi  "),
        kSeparator,
        QStringLiteral("Init JTAG"),
        QStringLiteral("CPU OK"),
        QStringLiteral("Verify [7FF00000]:LEN[00002000]"),
        QString::fromStdString("Verify Fail [" + jtag::Hex8(kBase + stuck) + "] 1 bytes differ"),
        kSeparator};
    QCOMPARE(LinesFromLast(QStringLiteral("Flash Yazildi")), expected);
    QCOMPARE(ProgramCommands(Board()), std::size_t{2});
  }

  void TheReadBackComparesTheWindowTheWriteUsed() {
    Dialogs().open_choice = Path("b.bin");
    Click(QStringLiteral("connect"));
    Click(QStringLiteral("erase"));
    // The user picks 2 MB while the write lets events in.
    QMetaObject::invokeMethod(
        &Form(), [this] { Form().F2->click(); }, Qt::QueuedConnection);
    Click(QStringLiteral("write"));

    QVERIFY(Form().F2->isChecked());
    QCOMPARE(LinesFromLast(QStringLiteral("Flash Yazildi")), VerifyOkLines(ImageB().size()));
  }

  void ANoisyReadKeepsOnlyAProvedDump_data() {
    QTest::addColumn<std::uint32_t>("per_million");  // TDO bit errors
    QTest::addColumn<std::uint64_t>("seed");
    QTest::newRow("3 per million, seed 1") << std::uint32_t{3} << std::uint64_t{1};
    QTest::newRow("30 per million, seed 2") << std::uint32_t{30} << std::uint64_t{2};
    QTest::newRow("100 per million, seed 1") << std::uint32_t{100} << std::uint64_t{1};
    QTest::newRow("300 per million, seed 3") << std::uint32_t{300} << std::uint64_t{3};
  }
  void ANoisyReadKeepsOnlyAProvedDump() {
    QFETCH(std::uint32_t, per_million);
    QFETCH(std::uint64_t, seed);
    const QByteArray before("an older dump");
    QVERIFY(WriteFile(Path("dump.bin"), before));
    Dialogs().save_choice = Path("dump.bin");
    Board().SetTdoBitErrors(per_million, seed);
    Click(QStringLiteral("read"));
    Board().SetTdoBitErrors(0, 0);

    QVERIFY(Board().Counters().tdo_errors > 0);
    const QStringList end = LogLines(Form()).mid(LogLines(Form()).size() - 2);
    QCOMPARE(end.back(), kSeparator);
    if (end.front() == QStringLiteral("ADR Okundu")) {
      QVERIFY2(ReadFile(Path("dump.bin")) == Flash(kBase, kOneMegabyte),
               "ADR Okundu after a dump that is not the flash");
    } else {
      QVERIFY2(end.front().startsWith(QStringLiteral("ADR Okunamadi[")) ||
                   end.front() == QStringLiteral("CPU Yok "),
               qPrintable(end.front()));
      QCOMPARE(ReadFile(Path("dump.bin")), before);
    }
  }

  void ZelvokLinkExactRunsTheReferenceCommandsAlone() {
    Start(program::WindowSettings("exact"));
    // The second of three pieces is all 0xFF: the reference sends it all the same.
    QByteArray image = ImageB() + ImageB().left(kPiece);
    std::fill(image.begin() + kPiece, image.begin() + 2 * kPiece, '\xFF');
    QVERIFY(WriteFile(Path("c.bin"), image));
    Dialogs().open_choice = Path("c.bin");
    Board().SetFlashImage({});  // erased, but no erase was clicked: no look
    Click(QStringLiteral("connect"));
    Board().ClearRecords();
    Dialogs().open_choice = Path("c.bin");
    Click(QStringLiteral("write"));  // no look, every piece programmed

    QCOMPARE(LinesFromLast(QStringLiteral("ADR Flasha Yaz")),
             (QStringList{QStringLiteral("ADR Flasha Yaz [7FF00000] LEN[00003000] : "
                                         "Bekleyiniz!..."),
                          QStringLiteral("Flash Yazildi  "), kSeparator}));
    QVERIFY(!Looked(Board()));
    QCOMPARE(ProgramCommands(Board()), std::size_t{3});
  }
};

int RunWindowProofTests(int argc, char** argv) {
  WindowProofTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace app_tests

#include "window_proofs_test.moc"
