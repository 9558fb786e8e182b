/*
 * Drives the preview window `Tpreview1`, the print dialog `TPrintDialog` and `printAction` against
 * a store filled by the `Specs` helper, which prepares the "columns" template over `sp5` bound as
 * Query3. The fixture's `ui` records each message, modal window and save prompt in `ui.log`. Tests
 * queue file names in `ui.answers` before any click that asks for one, and put handlers in
 * `ui.windows` that answer a modal dialog by its name. Results are read back through the child
 * processes pdftotext, pdfinfo, sha256sum and sqlite3, each given up to 30 seconds.
 */
#include "fixture.h"
#include "export/chartwindow.h"
#include "printing/preview.h"
#include "printing/printaction.h"
#include "printing/printdialog.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QStyle>
#include <QFile>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

#include <unistd.h>

using namespace tolva;
using namespace tolva::report;

namespace {

// Loads a report template from the folder named by the compile-time `FIXTURES` path, e.g.
// "columns" reads FIXTURES/columns.json.
Template fixture(const QString &name)
{
    QFile file(QStringLiteral(FIXTURES "/%1.json").arg(name));
    file.open(QIODevice::ReadOnly);
    return Template::fromJson(file.readAll());
}

// A report of the specification list over `rows` specifications: 18 rows a page.
struct Specs {
    // Declared before `data`, so the fixture's store exists when `data` is built on it, since
    // members are set up in the order they are declared.
    Fixture f;
    Dataset data{*f.store};
    explicit Specs(int rows)
    {
        // Each row gets its own name 材料0, 材料1, and so on. At 18 rows a page, 45 rows give pages of
        // 18, 18 and 9, which is three pages.
        for (int i = 0; i < rows; ++i)
            f.store->exec("insert into sp5(namea,gg,bl) values(:n,'6米',1.5)", {{"n", QString("材料%1").arg(i)}});
        data.open("select * from sp5");
    }
    PreparedReport prepared()
    {
        Sources s;
        // The "columns" template reads its rows from a dataset named Query3, so that is the name
        // `data` is bound under.
        s.datasets = {{"Query3", &data}};
        return prepare(fixture("columns"), s);
    }
    QString buttons(Tpreview1 &p)
    {
        QString out;
        // One '+' or '-' for each button being enabled, in the order first, previous, next, last
        // as the clicks below use them. So "--++" means a view of page 1 in a report with more
        // pages.
        for (const char *name : {"SpeedBut2", "SpeedBut1", "SpeedBut3", "SpeedBut4"})
            out += p.findChild<QPushButton *>(name)->isEnabled() ? '+' : '-';
        return out;
    }
};

QString pdfInfo(const QString &path)
{
    QProcess p;
    // The report from pdfinfo, read from stdout. It is empty if the tool cannot be run.
    p.start("pdfinfo", {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Digests of files read by another process: reading them here, beside the store, would drop its
// locks on them.
QByteArray digests(const QStringList &paths)
{
    QProcess p;
    // Each line is a digest and a path, and the whole output is compared, so a change to either
    // file shows.
    p.start("sha256sum", paths);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

QString pdfText(const QString &path)
{
    QProcess p;
    // With "-layout", the page text keeps its spacing, and "-" sends it to stdout.
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onePageReportHasNoPageButtons()
    {
        Specs s(5);
        Tpreview1 preview(*s.f.context);
        preview.setReport(s.prepared());
        QCOMPARE(preview.preparedReport().pageCount(), 1);
        preview.show();
        // A single page disables all four paging buttons.
        QCOMPARE(s.buttons(preview), QString("----"));
        QCOMPARE(preview.windowTitle(), QString("青禾软件开发中心通用预览窗口"));
        QVERIFY(preview.findChild<QPushButton *>("BitBtn3")->isHidden());
        QCOMPARE(preview.findChild<QPushButton *>("SpeedBut5")->toolTip(), QString("放大当页报表"));
    }

    void pageButtonsOfAThreePageReport()
    {
        Specs s(45); // 18 a page: three pages
        Tpreview1 preview(*s.f.context);
        preview.setReport(s.prepared());
        QCOMPARE(preview.preparedReport().pageCount(), 3);
        preview.show();
        QCOMPARE(s.buttons(preview), QString("--++"));
        auto click = [&](const char *name) { preview.findChild<QPushButton *>(name)->click(); };
        click("SpeedBut3");
        // SpeedBut3 moves to the next page. On a middle page all four buttons are enabled.
        QCOMPARE(preview.area()->page(), 2);
        QCOMPARE(s.buttons(preview), QString("++++"));
        click("SpeedBut3");
        QCOMPARE(preview.area()->page(), 3);
        QCOMPARE(s.buttons(preview), QString("++--"));
        click("SpeedBut1");
        QCOMPARE(preview.area()->page(), 2);
        QCOMPARE(s.buttons(preview), QString("++++"));
        // SpeedBut4 jumps from page 2 to the last page, so next and last turn off again.
        click("SpeedBut4");
        QCOMPARE(s.buttons(preview), QString("++--"));
        click("SpeedBut2");
        QCOMPARE(preview.area()->page(), 1);
        QCOMPARE(s.buttons(preview), QString("--++"));
        // Paging keys go to the preview.
        QTest::keyClick(&preview, Qt::Key_PageDown);
        // The key goes to the window itself, not to the preview area, and still pages the report.
        QCOMPARE(preview.area()->page(), 2);
    }

    void hintsOfThePreviewAppearAtOnceAndNowhereElse()
    {
        Specs s(5);
        QStyle *before = QApplication::style();
        // The delay is asked of the application's style without a widget. It must be above zero,
        // or the zero delays checked below would prove nothing.
        const int delay = before->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
        QVERIFY(delay > 0);
        Tpreview1 preview(*s.f.context);
        preview.show();
        QEvent enter(QEvent::Enter);
        QPushButton *next = preview.findChild<QPushButton *>("SpeedBut3");
        QApplication::sendEvent(next, &enter);
        QApplication::sendEvent(preview.area()->viewport(), &enter);
        for (QWidget *w : {static_cast<QWidget *>(next), preview.area()->viewport()})
            QCOMPARE(w->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, w), 0);
        // Other windows keep the application's style and their delay.
        QPushButton other("其他窗口");
        QCOMPARE(QApplication::style(), before);
        QCOMPARE(other.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &other), delay);
    }

    // Keys the preview does not use are dropped, wherever they are pressed; they once climbed
    // between the window and its scroll bar until the stack ran out.
    void unusedKeysAreIgnoredAndAltXCloses()
    {
        Specs s(45);
        Tpreview1 preview(*s.f.context);
        preview.setReport(s.prepared());
        preview.show();
        QWidget *targets[] = {&preview, preview.area(), preview.area()->viewport()};
        for (QWidget *target : targets) {
            // Ordinary keys, modifiers, Return, Enter, F5 and Space, then Alt+Q and Ctrl+B, are
            // sent to the window, the area and its viewport. None of them may close the window or
            // change the page.
            for (int key : {Qt::Key_A, Qt::Key_Shift, Qt::Key_Return, Qt::Key_Enter, Qt::Key_F5, Qt::Key_Space})
                QTest::keyClick(target, Qt::Key(key));
            QTest::keyClick(target, Qt::Key_Q, Qt::AltModifier);
            QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
        }
        QVERIFY(preview.isVisible());
        QCOMPARE(preview.area()->page(), 1);

        // Paging and scrolling keys pressed in the preview area move the report.
        QTest::keyClick(preview.area(), Qt::Key_PageDown);
        QCOMPARE(preview.area()->page(), 2);
        // End goes to the last page, page 3, and Down then scrolls within it.
        QTest::keyClick(preview.area(), Qt::Key_End);
        QCOMPARE(preview.area()->page(), 3);
        QTest::keyClick(preview.area(), Qt::Key_Down);
        QVERIFY(preview.area()->verticalScrollBar()->value() > 0);

        // Alt+X closes the preview as accepted, from the area as well as from the window.
        QTest::keyClick(preview.area(), Qt::Key_X, Qt::AltModifier);
        QVERIFY(!preview.isVisible());
        QCOMPARE(preview.result(), int(QDialog::Accepted));
    }

    void zoomSteps()
    {
        Specs s(5);
        Tpreview1 preview(*s.f.context);
        preview.setReport(s.prepared());
        preview.show();
        // A report opens at the zoom that fits the page's width.
        QCOMPARE(preview.area()->zoom(), preview.area()->fitWidthZoom());
        QPushButton *in = preview.findChild<QPushButton *>("SpeedBut5");
        QPushButton *out = preview.findChild<QPushButton *>("SpeedBut6");
        preview.area()->setZoom(35);
        out->click();
        // Zooming out from 35 lands on 20, the lowest step, and disables the zoom-out button.
        // Zooming in from 20 then gives 40.
        QCOMPARE(preview.area()->zoom(), 20);
        QVERIFY(!out->isEnabled());
        in->click();
        QCOMPARE(preview.area()->zoom(), 40);
        QVERIFY(out->isEnabled());
    }

    void previewButtonShowsThePreviewAndPrintsNothing()
    {
        Specs s(45);
        const PreparedReport r = s.prepared();
        // `previewWindow` gives the preview shared by the context. The dialog opens it through
        // `ui`, and the handler named preview1 checks that it holds the three-page report.
        Tpreview1 &preview = previewWindow(*s.f.context);
        bool previewed = false;
        s.f.ui.windows["preview1"] = [&](QDialog *d) {
            previewed = static_cast<Tpreview1 *>(d)->preparedReport().pageCount() == 3;
            return 1;
        };
        TPrintDialog dialog(*s.f.context, r, preview);
        QVERIFY(dialog.windowTitle().startsWith("青禾打印预览窗口,青禾主页:"));
        dialog.findChild<QPushButton *>("PreviewButton")->click();
        QVERIFY(previewed);
        // After previewing, the dialog ends rejected with no pages printed.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.printed().isEmpty());
    }

    void printsChosenPagesIntoAPdf()
    {
        Specs s(45);
        const PreparedReport r = s.prepared();
        TPrintDialog dialog(*s.f.context, r, previewWindow(*s.f.context));
        auto *printers = dialog.findChild<QComboBox *>("CB1");
        // The PDF entry is the last one in the printer list.
        QCOMPARE(printers->itemText(printers->count() - 1), QString("PDF 文件"));
        printers->setCurrentText(TPrintDialog::pdfEntry());
        dialog.findChild<QRadioButton *>("RB3")->setChecked(true);
        // RB3 turns on the page range in E2. "x-1" is not a page number or a range, so OK shows
        // the message and prints nothing.
        dialog.findChild<QLineEdit *>("E2")->setText("x-1");
        dialog.findChild<QPushButton *>("OkButton")->click();
        QCOMPARE(s.f.ui.texts("message"), QStringList{"页范围输入有误,请按例子输入页号或页范围！"});
        QVERIFY(dialog.printed().isEmpty());

        dialog.findChild<QLineEdit *>("E2")->setText("2-3");
        // Range 2-3 with only even pages leaves page 2 alone. The PDF path answers the file
        // prompt.
        dialog.findChild<QComboBox *>("CB3")->setCurrentIndex(2); // even pages
        const QString path = s.f.dir.filePath("规格.pdf");
        s.f.ui.answers << path;
        dialog.findChild<QPushButton *>("OkButton")->click();
        QCOMPARE(dialog.printed(), QList<int>{2});
        const QString text = pdfText(path);
        QVERIFY2(text.contains("第2页 共3页"), qPrintable(text));
        // The PDF holds page 2 of 3 and no text from page 3.
        QVERIFY(!text.contains("第3页"));
        QVERIFY(text.contains("材料规格明细表"));
    }

    // What is chosen under "属性(&R)" is what prints.
    void printerSettingsApply()
    {
        Specs s(45);
        const PreparedReport r = s.prepared();
        TPrintDialog dialog(*s.f.context, r, previewWindow(*s.f.context));
        dialog.findChild<QComboBox *>("CB1")->setCurrentText(TPrintDialog::pdfEntry());
        // The page setup is answered by a handler that sets Letter landscape on the dialog's
        // printer and accepts.
        s.f.ui.windows["PageSetupDialog"] = [](QDialog *d) {
            // What the printer's own dialog does with the person's choice.
            QPrinter *printer = static_cast<QPageSetupDialog *>(d)->printer();
            printer->setPageSize(QPageSize(QPageSize::Letter));
            printer->setPageOrientation(QPageLayout::Landscape);
            return int(QDialog::Accepted);
        };
        dialog.findChild<QPushButton *>("PropButton")->click();
        QCOMPARE(s.f.ui.texts("modal"), QStringList{"PageSetupDialog"});
        const QString path = s.f.dir.filePath("letter.pdf");
        s.f.ui.answers << path;
        dialog.findChild<QPushButton *>("OkButton")->click();
        // With no range chosen, all three pages print.
        QCOMPARE(dialog.printed(), (QList<int>{1, 2, 3}));
        const QString info = pdfInfo(path);
        QVERIFY2(info.contains("Pages:           3"), qPrintable(info));
        // 792 by 612 points is Letter paper with its long side across, so the landscape setting
        // reached the PDF.
        QVERIFY2(info.contains("792 x 612 pts (letter)"), qPrintable(info));
    }

    // The PDF proposed is named after the title printed: deposits and rent received, printed from one
    // template, get their own names.
    void pdfIsNamedAfterThePrintedTitle_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        // `column` names the `dwm` column holding the title, `title` is what is stored there, and
        // `file` is the file name expected in the save prompt.
        QTest::newRow("deposits") << "sp3" << "押金明细表" << "押金明细表.pdf";
        QTest::newRow("rent received") << "sp4" << "已交租金明细表" << "已交租金明细表.pdf";
        // The characters '/', ':' and '?' each become '_', and a blank title falls back to 交费明细表.
        QTest::newRow("unfit characters") << "sp3" << "押金/租金:2004?" << "押金_租金_2004_.pdf";
        QTest::newRow("blank title") << "sp4" << "  " << "交费明细表.pdf";
    }

    void pdfIsNamedAfterThePrintedTitle()
    {
        QFETCH(QString, column);
        QFETCH(QString, title);
        QFETCH(QString, file);
        Specs s(0);
        s.f.store->exec(QString("update dwm set %1=:t").arg(column), {{"t", title}});
        // The titles dataset is re-read after the update, so the report prepared below prints the
        // new title.
        s.f.context->titles().refresh();
        s.f.store->exec("insert into sp3(khm,numa,datea,lx,a1) values('客户','HT1','2004-01-01','现金',100)");
        Dataset rows(*s.f.store), contract(*s.f.store);
        rows.open("select * from sp3");
        contract.open("select * from sp2");
        Template t = Template::load("payments");
        // Memo1 is made to print the chosen `dwm` column, which is how one payments template
        // prints either title.
        t.memo("Memo1")->text = QString("[dwm.Query1.\"%1\"]").arg(column);
        Sources sources;
        sources.datasets = {{"Query1", &rows}, {"Query2", &contract}, {"dwm.Query1", &s.f.context->titles()}};
        const PreparedReport r = prepare(t, sources);
        TPrintDialog dialog(*s.f.context, r, previewWindow(*s.f.context));
        dialog.findChild<QComboBox *>("CB1")->setCurrentText(TPrintDialog::pdfEntry());
        // An empty answer is queued for the save prompt. The test reads only the file name the
        // prompt proposed, from the last log entry.
        s.f.ui.answers << QString();
        dialog.findChild<QPushButton *>("OkButton")->click();
        QCOMPARE(s.f.ui.log.last().kind, QString("save"));
        QCOMPARE(QFileInfo(s.f.ui.log.last().text).fileName(), file);
    }

    void savedReportsGetTheirExtensionAndFailedWritesAreReported()
    {
        Specs s(45);
        Tpreview1 preview(*s.f.context);
        preview.setReport(s.prepared());
        // The name has no extension, and the saved file gets ".frp", which loads back as three
        // pages with no message shown.
        s.f.ui.answers << s.f.dir.filePath("三月");
        preview.findChild<QPushButton *>("BitBtn2")->click();
        QVERIFY(QFile::exists(s.f.dir.filePath("三月.frp")));
        QCOMPARE(PreparedReport::load(s.f.dir.filePath("三月.frp"), s.f.dir.path()).pageCount(), 3);
        QVERIFY(s.f.ui.texts("message").isEmpty());

        // A folder that does not exist makes the write fail, and the message names the full path.
        const QString nowhere = s.f.dir.filePath("没有的文件夹/三月.frp");
        s.f.ui.answers << nowhere;
        preview.findChild<QPushButton *>("BitBtn2")->click();
        QCOMPARE(s.f.ui.texts("message"), QStringList{"报表文件无法保存：" + nowhere});
    }

    // No output chosen on a screen lands on a data file, named, through a link or by a second
    // name, and no report is read from one: each is refused with the reason, the files keep their
    // bytes, and the store keeps its locks (another SQLite client leaves its journal in place).
    void screenOutputsLeaveTheDataFilesAlone_data()
    {
        // "pdf" prints through the dialog, "report" saves the prepared report, "open" loads one,
        // "excel" exports, and "picture" saves a chart. The file is a data file itself, a symbolic
        // link ("link") or a hard link ("second") to `tolva.db`.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("file");
        const struct {
            const char *output, *file;
        } rows[] = {{"pdf", "tolva.db"},      {"pdf", "tolva.db-wal"},   {"pdf", "out/link.pdf"},
                    {"pdf", "out/second.pdf"}, {"report", "out/link.frp"}, {"report", "out/second.frp"},
                    {"open", "tolva.db"},      {"open", "tolva.db-shm"},  {"open", "out/second.frp"},
                    {"excel", "out/link.xlsx"}, {"excel", "out/second.xlsx"}, {"picture", "out/link.png"}};
        for (const auto &row : rows)
            QTest::newRow(qPrintable(QString("%1 %2").arg(row.output, row.file))) << row.output << row.file;
    }

    void screenOutputsLeaveTheDataFilesAlone()
    {
        TOLVA_SQLITE_ONLY(); // about the data folder's own files
        QFETCH(QString, output);
        QFETCH(QString, file);
        Specs s(45);
        const QDir folder(s.f.dir.path());
        const QString ledger = folder.filePath("tolva.db");
        QVERIFY(folder.mkpath("out"));
        const QString path = folder.filePath(file);
        // A symbolic link and a hard link reach the same file under other names. `::link` gives 0
        // on success.
        if (file.contains("link"))
            QVERIFY(QFile::link(ledger, path));
        else if (file.contains("second"))
            QCOMPARE(::link(QFile::encodeName(ledger).constData(), QFile::encodeName(path).constData()), 0);
        // Digests of the database and its WAL taken before the attempt. They are not empty, so
        // sha256sum ran and both files exist.
        const QByteArray before = digests({ledger, ledger + "-wal"});
        QVERIFY(!before.isEmpty());

        const PreparedReport r = s.prepared();
        Tpreview1 preview(*s.f.context);
        preview.setReport(r);
        s.f.ui.answers << path;
        if (output == "pdf") {
            TPrintDialog dialog(*s.f.context, r, preview);
            dialog.findChild<QComboBox *>("CB1")->setCurrentText(TPrintDialog::pdfEntry());
            dialog.findChild<QPushButton *>("OkButton")->click();
            QVERIFY(dialog.printed().isEmpty());
        } else if (output == "picture") {
            ChartWindow chart(*s.f.context, "图表");
            chart.addChart("库存", new QChart);
            chart.findChild<QPushButton *>("btn_save")->click();
        } else {
            const char *button = output == "report" ? "BitBtn2" : output == "open" ? "BitBtn1" : "BitBtn5";
            preview.findChild<QPushButton *>(button)->click();
        }
        // Exactly one message, naming a data file. The preview still has three pages, so "open"
        // did not replace its report.
        QCOMPARE(s.f.ui.texts("message").size(), 1);
        QVERIFY2(s.f.ui.texts("message")[0].contains("是本程序的数据文件"), qPrintable(s.f.ui.texts("message")[0]));
        QCOMPARE(preview.preparedReport().pageCount(), 3);

        QProcess other;
        // A second SQLite client reads the store while it is open here. A count of 45 shows the
        // data intact, and the unchanged digests show that neither file was written.
        other.start("sqlite3", {ledger, "select count(*) from sp5"});
        QVERIFY2(other.waitForFinished(30000) && other.exitCode() == 0, "sqlite3 is needed");
        QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("45"));
        QCOMPARE(digests({ledger, ledger + "-wal"}), before);
        if (file.contains("link"))
            QVERIFY(QFileInfo(path).isSymLink());
    }

    void printActionRefusesEmptyAndDetachesTheGrid()
    {
        Specs s(0);
        DataGrid grid;
        grid.setDataset(&s.data);
        // An empty dataset is refused with a message before any report is prepared.
        QVERIFY(!printAction(*s.f.context, nullptr, s.data, &grid, fixture("columns"), {}));
        QCOMPARE(s.f.ui.texts("message"), QStringList{"没有数据,无法打印！"});

        s.f.store->exec("insert into sp5(namea,gg,bl) values('钢管','6米',6)");
        s.data.refresh();
        // Detached while the report is prepared, the grid shows its rows again while the print
        // dialog is open.
        bool shown = false;
        s.f.ui.windows["PrintDialog"] = [&](QDialog *) {
            // While the print dialog is open, the grid must show the dataset and its one row
            // again, though it was detached while the report was prepared.
            shown = grid.gridModel()->dataset() == &s.data && grid.gridModel()->rowCount() == 1;
            return 0;
        };
        Sources sources;
        sources.datasets = {{"Query3", &s.data}};
        QVERIFY(printAction(*s.f.context, nullptr, s.data, &grid, fixture("columns"), sources));
        QVERIFY(shown);
        QCOMPARE(grid.gridModel()->dataset(), &s.data);
        // The shared preview window holds the prepared report, whose first page carries the new
        // row.
        QCOMPARE(previewWindow(*s.f.context).preparedReport().pages.first().strings().contains("钢管"), true);

        // A report that cannot be built is reported; no dialog, the grid back.
        Template broken = fixture("columns");
        // The memo names a field Query3 lacks, so preparation fails. One error is shown, no dialog
        // opens, and the grid gets its dataset back.
        broken.memo("Memo3")->text = "[Query3.\"nosuch\"]";
        QVERIFY(!printAction(*s.f.context, nullptr, s.data, &grid, broken, sources));
        QCOMPARE(s.f.ui.texts("error").size(), 1);
        QCOMPARE(grid.gridModel()->dataset(), &s.data);

        // A preparation stopped through its progress ends quietly, the wait cursor gone, the grid back.
        sources.progress = [](int, int, const QString &) { return false; };
        QVERIFY(!printAction(*s.f.context, nullptr, s.data, &grid, fixture("columns"), sources));
        // The log still holds only three entries, so the stopped run added no message or error. No
        // wait cursor is left and the grid is attached again.
        QCOMPARE(s.f.ui.log.size(), 3);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(grid.gridModel()->dataset(), &s.data);
    }
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
