// The window's start without a port, the port choice as the commands take it, the port the
// target is released on at close, and which button runs which command.
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "jtag/cable.h"
#include "tests/app/form_harness.h"
#include "tests/app/suites.h"

namespace app_tests {
namespace {

// A PC without a usable parallel port: every attempt to open one fails, and any register
// access that slips through anyway is counted.
struct RefusedPort {
  int opens = 0;
  int accesses = 0;
};

class RefusingDriver final : public port::PortDriver {
 public:
  explicit RefusingDriver(std::shared_ptr<RefusedPort> seen) : seen_(std::move(seen)) {}
  bool Open(std::uint16_t, std::uint16_t, std::string& why) override {
    ++seen_->opens;
    why = "no parallel port in this test";
    return false;
  }
  bool Close() override { return true; }
  void Out(std::uint16_t, std::uint8_t) override { ++seen_->accesses; }
  std::uint8_t In(std::uint16_t) override {
    ++seen_->accesses;
    return 0;
  }

 private:
  std::shared_ptr<RefusedPort> seen_;
};

port::LptPort::DriverFactory RefusingDrivers(const std::shared_ptr<RefusedPort>& seen) {
  return [seen] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<RefusingDriver>(seen));
    return drivers;
  };
}

std::vector<testing_support::PortAccess> AccessesFrom(const testing_support::PortRecord& record,
                                                      std::size_t first) {
  return {record.accesses.begin() + static_cast<std::ptrdiff_t>(first), record.accesses.end()};
}

// True when every access went to the port at `base`: writes to its data register, reads
// from its status register.
bool AllOnPort(const std::vector<testing_support::PortAccess>& accesses, std::uint16_t base) {
  for (const auto& access : accesses) {
    const std::uint16_t expected = access.is_write ? base : base + port::kStatusOffset;
    if (access.port != expected) return false;
  }
  return true;
}

}  // namespace

class PortChoiceTest : public QObject {
  Q_OBJECT

 private slots:
  void StartWithoutPortAccessDisablesTheCommands() {
    auto seen = std::make_shared<RefusedPort>();
    FormHarness window(RefusingDrivers(seen));
    app::TForm1& form = window.form;

    QCOMPARE(window.dialogs.ErrorMessages(),
             QStringList{QStringLiteral("parelel port tanimlanamadi kontrol et")});
    QVERIFY2(!window.dialogs.errors.front().parent_visible, "the error comes before the window");
    // The driver's reason rides with the box: a window started from a menu has no stderr.
    QCOMPARE(window.dialogs.errors.front().details,
             QStringLiteral("no parallel port in this test"));
    for (QPushButton* command : {form.Button5, form.Button6, form.Button7, form.Button8})
      QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    for (QWidget* usable : std::initializer_list<QWidget*>{form.Button1, form.F1, form.F2, form.L1,
                                                           form.L2, form.Memo1})
      QVERIFY2(usable->isEnabled(), qPrintable(usable->objectName()));
    QCOMPARE(LogLines(form), HelpText());

    form.show();
    const int opens_at_start = seen->opens;
    QVERIFY(form.close());
    QCOMPARE(seen->opens, opens_at_start);
    QCOMPARE(seen->accesses, 0);
  }

  void CommandWithoutPortShowsThePortErrorAndLogsNothing() {
    // Behind the disabled buttons the handlers still guard themselves.
    auto seen = std::make_shared<RefusedPort>();
    FormHarness window(RefusingDrivers(seen));
    window.dialogs.errors.clear();
    window.form.Button8Click();
    QCOMPARE(window.dialogs.ErrorMessages(),
             QStringList{QStringLiteral("LPT Baglanamadi!...                  ")});
    QCOMPARE(LogLines(window.form), HelpText());
    QCOMPARE(seen->accesses, 0);
  }

  // Steps: '1' / '2' choose LPT1 / LPT2, 'c' runs a connect. The port of the last connect
  // and the port TRST is released on when the window closes.
  void PortChoiceTakesEffectWhenACommandStarts_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("command_port");
    QTest::addColumn<int>("release_port");
    QTest::newRow("LPT2 chosen, no command: release on LPT1") << "2" << 0 << 0x378;
    QTest::newRow("connect on LPT2: it and the release use LPT2") << "2c" << 0x278 << 0x278;
    QTest::newRow("LPT1 chosen again without a command: still LPT2") << "2c1" << 0x278 << 0x278;
    QTest::newRow("connect on LPT1 after LPT2: back on LPT1") << "2c1c" << 0x378 << 0x378;
  }
  void PortChoiceTakesEffectWhenACommandStarts() {
    QFETCH(QString, steps);
    QFETCH(int, command_port);
    QFETCH(int, release_port);
    FormOnRecordingPort board;
    app::TForm1& form = board.window.form;
    form.show();

    std::vector<testing_support::PortAccess> last_command;
    for (const QChar step : steps) {
      if (step == QLatin1Char('1')) QTest::mouseClick(form.L1, Qt::LeftButton);
      if (step == QLatin1Char('2')) QTest::mouseClick(form.L2, Qt::LeftButton);
      if (step == QLatin1Char('c')) {
        const std::size_t first = board.record->accesses.size();
        QTest::mouseClick(form.Button5, Qt::LeftButton);
        last_command = AccessesFrom(*board.record, first);
      }
    }
    if (command_port != 0) {
      QVERIFY(!last_command.empty());
      QVERIFY(AllOnPort(last_command, static_cast<std::uint16_t>(command_port)));
    }

    const std::size_t before_close = board.record->accesses.size();
    QVERIFY(form.close());
    const auto release = AccessesFrom(*board.record, before_close);
    QVERIFY(!release.empty());
    QVERIFY(AllOnPort(release, static_cast<std::uint16_t>(release_port)));
    QVERIFY2(!(release.back().value & jtag::kTrstBit), "TRST left high at close");
    QCOMPARE(board.record->closes, board.record->opens);  // every access given back
  }

  void AfterCloseNothingTouchesThePort() {
    FormOnRecordingPort board;
    app::TForm1& form = board.window.form;
    form.show();
    QVERIFY(form.close());
    const std::size_t after_close = board.record->accesses.size();
    const int opens = board.record->opens;
    const int closes = board.record->closes;
    form.close();         // a second close releases nothing again
    form.Button5Click();  // and no command takes the port back
    QCOMPARE(board.record->accesses.size(), after_close);
    QCOMPARE(board.record->opens, opens);
    QCOMPARE(board.record->closes, closes);
  }

  // Each button with LPT2 chosen: whether it runs the preamble (access follows the choice),
  // drives the port, and what it does to the log.
  void EachButtonRunsItsCommand_data() {
    QTest::addColumn<bool>("runs_preamble");
    QTest::addColumn<bool>("drives_port");
    QTest::addColumn<QString>("log_afterwards");
    QTest::newRow("Button5") << true << true << "cleared, then Init JTAG";
    QTest::newRow("Button8") << true << true << "help text, then Init JTAG";
    QTest::newRow("Button7") << true << true << "help text, then Init JTAG";
    QTest::newRow("Button6") << true << true << "help text, then Init JTAG";
    QTest::newRow("Button1") << false << false << "help text";
  }
  void EachButtonRunsItsCommand() {
    QFETCH(bool, runs_preamble);
    QFETCH(bool, drives_port);
    QFETCH(QString, log_afterwards);
    FormOnRecordingPort board;
    app::TForm1& form = board.window.form;
    form.show();
    QTest::mouseClick(form.L2, Qt::LeftButton);
    const int opens = board.record->opens;

    auto* button = form.findChild<QPushButton*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(board.record->opens, runs_preamble ? opens + 1 : opens);
    QCOMPARE(!board.record->accesses.empty(), drives_port);
    if (drives_port) QVERIFY(AllOnPort(board.record->accesses, port::kLpt2Base));
    const QStringList log = LogLines(form);
    if (log_afterwards == QLatin1String("help text")) {
      QCOMPARE(log, HelpText());
    } else if (log_afterwards == QLatin1String("help text, then Init JTAG")) {
      QCOMPARE(log.mid(0, 8), HelpText());
      QVERIFY(log.size() > 8);
      QCOMPARE(log.at(8), QStringLiteral("Init JTAG"));
    } else {
      QVERIFY(!log.isEmpty());
      QCOMPARE(log.front(), QStringLiteral("Init JTAG"));
      QVERIFY(!log.contains(HelpText().front()));
    }
    QVERIFY(board.window.dialogs.errors.empty());
  }
};

int RunPortChoiceTests(int argc, char** argv) {
  PortChoiceTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace app_tests

#include "port_choice_test.moc"
