/*
 * Prepares a report from a dataset and shows it in the print dialog, through one preview window
 * kept in the Context. printAction detaches the grid from its dataset while preparing and lets a
 * scope guard reattach it on any exit. It fills in today and the titles source when the caller
 * left them out, and runs report::prepare under a progress dialog with a wait cursor. Stopping,
 * report errors and store errors end it with false; report and store errors are first shown to the
 * person.
 */
#include "printaction.h"

#include "preview.h"
#include "printdialog.h"
#include "widgets/context.h"
#include "widgets/datagrid.h"
#include "widgets/progressdialog.h"

#include <QApplication>

namespace tolva {

Tpreview1 &previewWindow(Context &context)
{
    // Reuses the preview window the context already holds; otherwise creates one, hands ownership
    // to the context and returns a reference to it.
    if (auto *existing = qobject_cast<Tpreview1 *>(context.previewWindow()))
        return *existing;
    auto window = std::make_unique<Tpreview1>(context);
    Tpreview1 &preview = *window;
    context.setPreviewWindow(std::move(window));
    return preview;
}

bool printAction(Context &context, QWidget *parent, Dataset &rows, DataGrid *grid, const report::Template &layout,
                 report::Sources sources, const QString &emptyMessage)
{
    if (!rows.isOpen() || rows.isEmpty()) {
        context.interaction().message(parent, emptyMessage);
        return false;
    }
    // The grid is detached while the report walks the rows; Reattach's destructor puts the dataset
    // back on every return, including each catch branch.
    Dataset *attached = grid ? grid->gridModel()->dataset() : nullptr;
    if (grid)
        grid->setDataset(nullptr);
    struct Reattach {
        DataGrid *grid;
        Dataset *dataset;
        ~Reattach()
        {
            if (grid)
                grid->setDataset(dataset);
        }
    } reattach{grid, attached};

    if (!sources.today.isValid())
        sources.today = context.today();
    // "dwm.Query1" defaults to the context's titles dataset unless the caller supplied its own.
    if (!sources.datasets.contains(QStringLiteral("dwm.Query1")))
        sources.datasets.insert(QStringLiteral("dwm.Query1"), &context.titles());

    report::PreparedReport prepared;
    try {
        // A long report shows a wait cursor and, after half a second, how far it got, with a way out.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restoreCursor;
        const auto reported = sources.progress;
        runWithProgress(parent, {layout.title, QStringLiteral("正在准备报表……"), 500, QStringLiteral("ReportProgress")},
                        [&](const Progress &progress) {
                            // Chains the caller's progress callback: a false from it stops the
                            // report; otherwise the dialog gets the counts with an empty text, so
                            // its own label is kept.
                            sources.progress = [&](int done, int total, const QString &what) {
                                if (reported && !reported(done, total, what))
                                    return false;
                                return progress(done, total, QString()); // the label stays
                            };
                            prepared = report::prepare(layout, sources);
                        });
    } catch (const report::Stopped &) {
        return false; // the person stopped it
    } catch (const report::ReportError &e) {
        context.interaction().error(parent, e.message());
        return false;
    } catch (const StoreError &e) {
        context.interaction().error(parent, e.text());
        return false;
    }
    // The grid shows its rows again while the print dialog is open: the report is prepared.
    if (grid) {
        grid->setDataset(attached);
        // Clearing the guard's grid stops the destructor from attaching the dataset a second time.
        reattach.grid = nullptr;
    }
    Tpreview1 &preview = previewWindow(context);
    preview.setReport(prepared);
    // The dialog works on the preview's copy of the prepared report, so it and the preview show
    // the same pages.
    TPrintDialog dialog(context, preview.preparedReport(), preview, 1, parent);
    context.interaction().exec(&dialog);
    // True means the report was prepared and the dialog was shown.
    return true;
}

} // namespace tolva
