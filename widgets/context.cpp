/*
 * Holds the state that every screen shares: three result sets on the one Store (settings, titles,
 * current user), the input-method switcher, the preview window, the help opener and the status
 * texts. The constructor opens settings and titles only when the store is not before a login;
 * reopenLedgerRows opens them again afterwards. The clock and the user name are handed on to the
 * Store, so the change log uses the same time and user as the screens. Rights are not stored but
 * derived from the current user's popedoma each time they are asked for.
 */
#include "context.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

namespace tolva {

QStringList InputMethods::installed() const
{
    // The base offers no input methods; a replacement comes through setInputMethods.
    return {};
}

void InputMethods::assign(QWidget *field, const QString &name)
{
    // none() is kept as an empty property, so the field switches nothing.
    field->setProperty("inputMethod", name == none() ? QString() : name);
}

Context::Context(Store &store, Interaction &interaction, QObject *parent)
    : QObject(parent), store_(store), interaction_(interaction), settings_(std::make_unique<Dataset>(store)),
      titles_(std::make_unique<Dataset>(store)), currentUser_(std::make_unique<Dataset>(store)),
      inputMethods_(std::make_unique<InputMethods>())
{
    // Before a clerk logs in to a server the session reads no table: the rows come with the login.
    if (!store_.beforeLogin())
        reopenLedgerRows();
}

void Context::reopenLedgerRows()
{
    reopenSettings();
    titles_->close();
    titles_->open(QStringLiteral("select * from dwm"));
}

Context::~Context() = default;

void Context::setClock(std::function<QDateTime()> clock)
{
    // Copied into the store, so its log times and now() never differ.
    clock_ = std::move(clock);
    // The change log's times come from the same clock.
    store_.setClock(clock_);
}

void Context::setUserName(const QString &name)
{
    userName_ = name;
    store_.setLogUser(name);
}

void Context::setPreviewWindow(std::unique_ptr<QWidget> window)
{
    preview_ = std::move(window);
}

void Context::reopenSettings()
{
    settings_->close();
    settings_->open(QStringLiteral("select * from srf"));
}

Rights Context::rights() const
{
    // Any missing piece gives the empty Rights, e.g. after a failed logIn, which leaves no row.
    if (!currentUser_->isOpen() || currentUser_->isEmpty() || currentUser_->currentRow() < 0 ||
        !currentUser_->hasField(QStringLiteral("popedoma")))
        return Rights();
    return Rights(currentUser_->text(QStringLiteral("popedoma")));
}

void Context::setStatus(const StatusTexts &status)
{
    status_ = status;
    Q_EMIT statusChanged(status_);
}

void Context::applyInputMethod(std::initializer_list<QWidget *> fields) const
{
    // Without a settings row every field gets none().
    const QString name = settings_->isEmpty() ? InputMethods::none() : settings_->text(QStringLiteral("srf"));
    for (QWidget *field : fields)
        inputMethods_->assign(field, name);
}

void Context::applyInputMethod(QWidget *field, const QString &name) const
{
    inputMethods_->assign(field, name);
}

QString Context::programFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().trimmed();
}

} // namespace tolva
