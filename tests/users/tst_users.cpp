/*
 * Tests user sign-in, passwords and rights through the change-of-user, password check, password
 * change and user administration windows, and through the main menu. Each test builds its own
 * Fixture, opens a window with Open<T>, drives widgets by object name, and reads back the texts
 * recorded in f.ui and the sbpass rows given by usersTable. editableScreens opens the five data
 * screens in turn to show whether the current right lets the user change data. Tests marked
 * TOLVA_SQLITE_ONLY read passwords as the file stores them; the others branch on
 * f.store->isServer() where the two stores differ.
 */
#include "app/mainmenu.h"
#include "masterdata/contracts.h"
#include "masterdata/materials.h"
#include "masterdata/payments.h"
#include "masterdata/sizes.h"
#include "app/screens.h"
#include "screens.h"
#include "users/changeuser.h"
#include "users/passcheck.h"
#include "users/passchange.h"
#include "users/useradmin.h"
#include "widgets/datagrid.h"
#include "users/userrules.h"

#include <QComboBox>
#include <QMenu>
#include <QtTest>

using namespace tolva;

namespace {

// Gives each sbpass row as "name|right|password" in the order the select returns them; tests
// compare whole lists, so that row order is part of what they check.
QStringList usersTable(Store &store)
{
    QStringList out;
    for (const auto &row : store.select("select namea, popedoma, passa from sbpass").rows)
        out << QStringList{row[0].toString(), row[1].toString(), row[2].toString()}.join('|');
    return out;
}

// Whether a data screen shows its changing buttons, for each screen already built.
QStringList editableScreens(Fixture &f)
{
    QStringList out;
    // A screen counts as editable only when its edit, add and delete buttons are all visible. A
    // mixed state makes both flags false: for example, edit shown and add hidden gives "sp1?",
    // which no expected list contains.
    auto probe = [&](auto &s, const QString &name) {
        const bool shown = !s.button("btn1_edit")->isHidden() && !s.button("btn1_add")->isHidden() &&
                           !s.button("btn1_del")->isHidden();
        const bool hidden = s.button("btn1_edit")->isHidden() && s.button("btn1_add")->isHidden() &&
                            s.button("btn1_del")->isHidden();
        if (shown == hidden)
            out << name + "?"; // some shown, some hidden
        else if (shown)
            out << name;
    };
    { Open<Tsp1> s(f); probe(s, "sp1"); }
    { Open<Tsp2> s(f); probe(s, "sp2"); }
    { Open<Tsp3> s(f); probe(s, "sp3"); }
    { Open<Tsp4> s(f); probe(s, "sp4"); }
    { Open<Tsp5> s(f); probe(s, "sp5"); }
    return out;
}

// What editableScreens returns when the right allows changes, in the order probe appends the
// names.
const QStringList AllDataScreens = {"sp1", "sp2", "sp3", "sp4", "sp5"};

} // namespace

class TestUsers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In the change of user and the password check, Tab goes from the name list to the password,
    // then to the buttons; a name chosen with the keys leaves the focus on the list, one chosen
    // with the mouse moves it to the password.
    void tabOrderAndTheNameList()
    {
        Fixture f;
        f.logIn("管理员");
        Tsbpassb change(*f.context);
        Tsbpassjc check(*f.context);
        // Each expected list begins at the name list and names the widgets the comparison below
        // walks through. The last entry is combobox1 again, so Tab cycles back to the list.
        const QList<std::pair<QDialog *, QStringList>> windows = {
            {&change, {"combobox1", "Edit1", "BitBtn1", "BitBtn2", "combobox1"}},
            {&check, {"combobox1", "edit1", "btn_login", "btn_exit", "combobox1"}},
        };
        for (const auto &[window, order] : windows) {
            window->show();
            window->activateWindow();
            // Key clicks and QApplication::focusWidget only behave as a user would see them once
            // the window is active.
            QVERIFY(QTest::qWaitForWindowActive(window));
            auto *names = window->findChild<QComboBox *>("combobox1");
            names->setFocus();
            // From the first name, Down selects the second. The list starts with 管理员 (see the
            // check after row 0 is chosen), so the second is 录入员.
            QTest::keyClick(names, Qt::Key_Down);
            QCOMPARE(names->currentText(), QString("录入员"));
            QCOMPARE(QApplication::focusWidget(), names);
            QCOMPARE(tabOrder(names, 4), order);
            chooseWithMouse(names, 0);
            QCOMPARE(names->currentText(), QString("管理员"));
            QCOMPARE(QApplication::focusWidget()->objectName(), order[1]);
            // Hidden before the next window is shown, so only one of the two can be active.
            window->hide();
        }
    }

    void passwordCheckLeadsByRight_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("window"); // empty: refused
        // The checked user's right decides which window follows. The 查询员 row uses a password with
        // both kinds of quote, so the check has to treat it as a value.
        QTest::newRow("管理 administers") << "管理员" << "1" << "sbpassset";
        QTest::newRow("录入 changes its password") << "录入员" << "1" << "sbpasschange";
        QTest::newRow("查询 changes its password") << "查询员" << "q'\"" << "sbpasschange";
        QTest::newRow("wrong password") << "管理员" << "2" << "";
        QTest::newRow("password of another user") << "查询员" << "1" << "";
    }

    void passwordCheckLeadsByRight()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, window);
        Fixture f;
        // Bound as a parameter, so the quotes go in as characters. setLogin gives the server login
        // the same password, since on a server the check goes by logins.
        f.store->exec("insert into sbpass(namea,passa,popedoma) values('查询员',:g1,'查询')", {{"g1", "q'\""}});
        f.ledger.setLogin("查询员", "q'\"", "查询");
        // The logged-in user differs from most checked names, which lets the stub tell whose
        // password change is opened.
        f.logIn("录入员");
        Open<Tsbpassjc> s(f);
        auto *names = s.screen.findChild<QComboBox *>("combobox1");
        QCOMPARE(names->count(), 3);
        QCOMPARE(names->currentText(), QString("管理员"));
        names->setCurrentText(name);
        QString changing;
        // Both follow-up windows get the same stub. It records the user the password change holds
        // at the moment it opens and returns 0.
        for (const char *w : {"sbpassset", "sbpasschange"})
            f.ui.windows[w] = [&](QDialog *) {
                changing = s.screen.passwordChange().user();
                return 0;
            };
        s.set("edit1", password);
        QTest::keyClick(s.field("edit1"), Qt::Key_Return);
        const QStringList shown = f.ui.texts("modal");
        if (window.isEmpty()) {
            QCOMPARE(shown, QStringList());
            QCOMPARE(f.ui.texts("message"), QStringList{"您输入的密码不正确,无权进入！"});
        } else {
            QCOMPARE(shown, QStringList{window});
            QCOMPARE(f.ui.texts("message"), QStringList());
            if (window == "sbpasschange")
                QCOMPARE(changing, name); // the checked user, not the one logged in
        }
        // Whatever the outcome, the check window closes and its name list is emptied.
        QVERIFY(!s.screen.isVisible());
        QCOMPARE(names->count(), 0);
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("refusal"); // empty: stored as typed
        QTest::newRow("trailing blank kept") << "ab " << "ab " << "";
        QTest::newRow("quotes are characters") << "a'b\"c" << "a'b\"c" << "";
        // Passwords are compared exactly: "ab " and "ab" differ by the trailing blank alone.
        QTest::newRow("trailing blank in one only") << "ab " << "ab" << "两次输入结果不一致！";
        QTest::newRow("one field blank") << "" << "ab" << "两次输入结果不一致！";
        // "  " and " " differ, yet the blank message is the one shown. So the blank test runs
        // before the comparison.
        QTest::newRow("both blank") << "  " << " " << "密码栏不能为空或空格，请重新输入！";
        QTest::newRow("both empty") << "" << "" << "密码栏不能为空或空格，请重新输入！";
    }

    void passwordChange()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, refusal);
        Fixture f;
        // In a file made before names were kept unique, every row of the name changes. A server
        // keeps one login per name, and its password as the login's own.
        const bool server = f.store->isServer();
        if (!server) {
            // Without the unique index, a second 录入员 row with right 查询 and password 2 can exist.
            // This shows that a change rewrites every row of the name.
            f.store->exec("drop index sbpass_namea_unique");
            f.store->exec("insert into sbpass(namea,passa,popedoma) values('录入员','2','查询')");
        }
        Open<Tsbpasschange> s(f);
        s.screen.setUser("录入员");
        s.set("edt_pass", first);
        s.set("edt_pass2", second);
        s.click("btn_ok");
        if (server)
            QVERIFY(f.store->checkLogin("录入员", refusal.isEmpty() ? first : QString("1")));
        if (refusal.isEmpty()) {
            QCOMPARE(f.ui.texts("message"), QStringList{"密码已经成功修改，以后系统将启用新密码！"});
            if (!server)
                QCOMPARE(usersTable(*f.store),
                         (QStringList{"管理员|管理|1", "录入员|录入|" + first, "录入员|查询|" + first}));
            QVERIFY(!s.screen.isVisible());
            QCOMPARE(s.field("edt_pass")->text(), QString()); // closing empties both
        } else {
            QCOMPARE(f.ui.texts("message"), QStringList{refusal});
            // A refusal shows its text under the caption "提醒您!!".
            QCOMPARE(f.ui.log.first().caption, QString("提醒您!!"));
            if (!server)
                QCOMPARE(usersTable(*f.store), (QStringList{"管理员|管理|1", "录入员|录入|1", "录入员|查询|2"}));
            QVERIFY(s.screen.isVisible());
            // After a refusal the window stays open, with both fields cleared for retyping.
            QCOMPARE(s.field("edt_pass")->text(), QString());
            QCOMPARE(s.field("edt_pass2")->text(), QString());
        }
    }

    void changedPasswordWorksAtTheNextChangeOfUser()
    {
        Fixture f;
        f.logIn("管理员");
        // The new password is made of double quotes and an or-clause. Both changePassword and
        // check must take it as data, and the old password "1" stops matching.
        QVERIFY(users::changePassword(*f.store, "录入员", "x\" or \"\"=\"", "x\" or \"\"=\""));
        QVERIFY(!users::check(*f.store, "录入员", "1"));
        QCOMPARE(users::check(*f.store, "录入员", "x\" or \"\"=\""), std::optional<QString>("录入"));

        Open<Tsbpassb> s(f);
        auto *names = s.screen.findChild<QComboBox *>("combobox1");
        // Index 1 is 录入员, the user whose password was just changed.
        names->setCurrentIndex(1);
        // Two wrong tries with quotes are counted as failures and raise no error text.
        for (const QString wrong : {"x\"", "' or ''='"}) {
            s.set("Edit1", wrong);
            s.click("BitBtn1");
        }
        QCOMPARE(f.ui.texts("error"), QStringList());
        QCOMPARE(s.screen.failures(), 2);
        s.set("Edit1", "x\" or \"\"=\"");
        QTest::keyClick(s.field("Edit1"), Qt::Key_Return);
        QVERIFY(!s.screen.isVisible());
        QCOMPARE(f.context->userName(), QString("录入员"));
        QVERIFY(f.context->mayEdit());
        QCOMPARE(f.store->scalar("select a4 from srf").toString(), QString("1")); // remembered, as at login
    }

    void threeFailedChangesLeaveEveryScreenReadOnly()
    {
        Fixture f;
        // Giving the administrator the 录入 right makes every data screen editable at the start, so
        // that its loss after three failures shows.
        f.store->exec("update sbpass set popedoma='录入' where namea='管理员'");
        f.logIn("管理员");
        QCOMPARE(editableScreens(f), AllDataScreens);

        Open<Tsbpassb> s(f);
        // Three wrong tries in one opening: the first two messages count the chances left (2, then
        // 1), the third declares the user illegal and closes the window.
        for (int i = 0; i < 3; ++i) {
            s.set("Edit1", "wrong");
            s.click("BitBtn1");
        }
        QCOMPARE(f.ui.texts("message"), (QStringList{"密码输入错误！还有2次机会,请重新输入！",
                                                     "密码输入错误！还有1次机会,请重新输入！",
                                                     "您为非法用户，系统一些功能将无法使用！"}));
        QVERIFY(!s.screen.isVisible());
        QCOMPARE(f.context->userName(), QString("管理员"));
        // The name stays while currentUser is emptied, which takes the right away.
        QVERIFY(f.context->currentUser().isEmpty());
        QCOMPARE(editableScreens(f), QStringList());

        // Backup goes by the right, which is gone with the row: the name alone opens nothing.
        Tsbmain menu(*f.context);
        int opened = 0;
        // The factory counts how often the menu builds the backup window. Since the item goes by
        // the right, it must stay at 0.
        menu.setScreen("N62", [&opened](QWidget *parent) {
            ++opened;
            auto d = std::make_unique<QDialog>(parent);
            d->setObjectName("Tsbrestor");
            return d;
        });
        // Answers the dialog at once, so a window opened by mistake would not wait for input.
        f.ui.windows["Tsbrestor"] = [](QDialog *) { return 0; };
        menu.item("N62")->trigger();
        QCOMPARE(opened, 0);

        // A later success gives the right back; the count starts again at each opening.
        Open<Tsbpassb> again(f);
        // Row 0 is 管理员, whose password is "1".
        again.screen.findChild<QComboBox *>("combobox1")->setCurrentIndex(0);
        again.set("Edit1", "1");
        again.click("BitBtn1");
        // A new opening starts its own count, so the one success leaves it at 0.
        QCOMPARE(again.screen.failures(), 0);
        QCOMPARE(editableScreens(f), AllDataScreens);
    }

    void onlyDataEntryEdits_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<QStringList>("editable");
        QTest::newRow("录入") << "录入" << AllDataScreens;
        QTest::newRow("管理") << "管理" << QStringList();
        QTest::newRow("查询") << "查询" << QStringList();
        // The right is compared exactly: "录入 " with a trailing blank allows no changes.
        QTest::newRow("录入 with a blank") << "录入 " << QStringList();
    }

    void onlyDataEntryEdits()
    {
        QFETCH(QString, right);
        QFETCH(QStringList, editable);
        Fixture f;
        f.store->exec("update sbpass set popedoma=:g1 where namea='录入员'", {{"g1", right}});
        f.logIn("录入员");
        QCOMPARE(editableScreens(f), editable);
    }

    void administratorRowIsProtected()
    {
        TOLVA_SQLITE_ONLY(); // the passwords as the file keeps them; a server's are its logins'
        Fixture f;
        f.logIn("管理员");
        Open<Tsbpassset> s(f);
        auto *right = s.screen.findChild<QComboBox *>("ComboBox1");
        QCOMPARE(s.field("Edit1")->text(), QString("管理员"));
        QCOMPARE(right->currentText(), QString("管理"));
        QCOMPARE(s.field("Edit2")->text(), QString("1")); // his own
        // Another user's password shows to nobody but him.
        auto *grid = s.screen.findChild<DataGrid *>("DBGrid1");
        // Column 2 shows the logged-in administrator's own password and six stars for every other
        // user's.
        QCOMPARE(grid->gridModel()->text(0, 2), QString("1"));
        QCOMPARE(grid->gridModel()->text(1, 2), QString("******"));
        s.screen.users().moveTo(1);
        QCOMPARE(s.field("Edit2")->text(), QString());
        s.screen.users().moveTo(0);
        // The name field holds at most 8 characters and the password at most 10.
        QCOMPARE(s.field("Edit1")->maxLength(), 8);
        QCOMPARE(s.field("Edit2")->maxLength(), 10);

        // Every keystroke in the name is refused and the name put back.
        s.field("Edit1")->setFocus();
        // The cursor goes to the end before typing. Each of the two keys is refused on its own,
        // which gives two messages, and the name is put back each time.
        s.field("Edit1")->end(false);
        QTest::keyClicks(s.field("Edit1"), "ab");
        QCOMPARE(f.ui.texts("message"), QStringList(2, "系统管理员数据不能修改，但您可以修改密码！"));
        QCOMPARE(s.field("Edit1")->text(), QString("管理员"));
        right->setCurrentIndex(1);
        // A programmatic setCurrentIndex does not emit activated, so the signal is emitted by hand
        // to run the handler. The right snaps back to 管理 with a third message.
        Q_EMIT right->activated(1);
        QCOMPARE(f.ui.texts("message").size(), 3);
        QCOMPARE(right->currentText(), QString("管理"));
        // The password may change.
        s.field("Edit2")->setFocus();
        // Typed after the existing "1", the two keys make "19'". The row is read once the focus
        // has moved to the name.
        QTest::keyClicks(s.field("Edit2"), "9'");
        s.field("Edit1")->setFocus();
        QCOMPARE(f.store->scalar("select passa from sbpass where namea='管理员'").toString(), QString("19'"));

        // Clears the record so the texts below hold only what the delete shows.
        f.ui.clear();
        s.click("btn_del");
        QCOMPARE(f.ui.texts(), QStringList{"这是管理员数据，系统无法删除！"});
        QCOMPARE(usersTable(*f.store).size(), 2);
    }

    void otherRowsEditInPlaceAndDelete()
    {
        TOLVA_SQLITE_ONLY(); // the passwords as the file keeps them; a server's are its logins'
        Fixture f;
        Open<Tsbpassset> s(f);
        s.screen.users().moveTo(1);
        QCOMPARE(s.field("Edit1")->text(), QString("录入员"));
        s.field("Edit1")->setFocus();
        s.field("Edit1")->selectAll();
        // A name typed over a selected one renames the row in place, with no save step. The right
        // is likewise stored as soon as it is activated.
        typeText(s.field("Edit1"), "张三");
        auto *right = s.screen.findChild<QComboBox *>("ComboBox1");
        right->setCurrentIndex(2);
        Q_EMIT right->activated(2);
        QCOMPARE(usersTable(*f.store), (QStringList{"管理员|管理|1", "张三|查询|1"}));
        QCOMPARE(f.ui.texts(), QStringList());

        // The first confirmation is declined and the second accepted, so only the second click
        // deletes.
        f.ui.answers = {false, true};
        s.click("btn_del");
        QCOMPARE(usersTable(*f.store).size(), 2);
        s.click("btn_del");
        QCOMPARE(f.ui.texts("confirm"), QStringList(2, "真的要删除[张三]这位数据吗？"));
        QCOMPARE(usersTable(*f.store), QStringList{"管理员|管理|1"});
        // Once 张三 is deleted, the window shows the remaining row, the administrator's.
        QCOMPARE(s.field("Edit1")->text(), QString("管理员"));
    }

    void addMode()
    {
        TOLVA_SQLITE_ONLY(); // the passwords as the file keeps them; a server's are its logins'
        Fixture f;
        Open<Tsbpassset> s(f);
        auto *right = s.screen.findChild<QComboBox *>("ComboBox1");
        s.screen.users().moveTo(1);
        // Add mode turns the add button into Save and delete into Cancel, and disables Exit until
        // the row is saved or cancelled.
        s.click("btn_add");
        QCOMPARE(s.button("btn_add")->text(), QString("保存(&S)"));
        QCOMPARE(s.button("btn_del")->text(), QString("取消(&C)"));
        QVERIFY(!s.button("btn_exit")->isEnabled());
        QCOMPARE(s.field("Edit1")->text(), QString());
        // A new row starts with password "1" and keeps the right of the row that was current.
        QCOMPARE(s.field("Edit2")->text(), QString("1"));
        QCOMPARE(right->currentText(), QString("录入")); // the right stays

        // A blank name: refused, back in the normal mode with the texts still there.
        s.set("Edit1", "  ");
        s.set("Edit2", "abc");
        s.click("btn_add");
        QCOMPARE(f.ui.texts("message"), QStringList{"数据输入不完整，无法保存！"});
        QCOMPARE(s.button("btn_add")->text(), QString("添加(&A)"));
        QVERIFY(s.button("btn_exit")->isEnabled());
        // The refused texts stay in the fields, so they can be mended after the window is back in
        // normal mode.
        QCOMPARE(s.field("Edit1")->text(), QString("  "));
        QCOMPARE(s.field("Edit2")->text(), QString("abc"));
        QCOMPARE(usersTable(*f.store).size(), 2);

        s.click("btn_add");
        s.set("Edit1", "O'Neil");
        right->setCurrentIndex(2);
        s.set("Edit2", "p ");
        s.click("btn_add");
        QCOMPARE(usersTable(*f.store).last(), QString("O'Neil|查询|p "));
        // The saved row becomes current: it is the third, at index 2.
        QCOMPARE(s.screen.users().currentRow(), 2);

        // Cancel adds nothing.
        s.click("btn_add");
        s.set("Edit1", "李四");
        s.click("btn_del");
        QCOMPARE(s.button("btn_add")->text(), QString("添加(&A)"));
        QCOMPARE(usersTable(*f.store).size(), 3);
        // Cancel returns to the row that was current, the one just added.
        QCOMPARE(s.field("Edit1")->text(), QString("O'Neil"));
    }

    // Names are unique (compared without the blanks around them), so that a user is found by his
    // name alone: a name another user has is refused, added or typed in place, and what was typed
    // stays to be mended.
    void namesAreUnique_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: stored
        // The name in the refusal is given without its surrounding blanks, as the " 录入员 " row
        // shows.
        const QString taken = "用户名[%1]已经存在，用户名不能重复，请重新输入！";
        QTest::newRow("added: another user's name") << true << "管理员" << taken.arg("管理员");
        QTest::newRow("added: with blanks around") << true << " 录入员 " << taken.arg("录入员");
        QTest::newRow("added: a free name") << true << "张三" << "";
        QTest::newRow("renamed: another user's name") << false << "管理员" << taken.arg("管理员");
        // Only other users' names count: the row's own name with a trailing blank is accepted.
        QTest::newRow("renamed: its own name with a blank") << false << "录入员 " << "";
        QTest::newRow("renamed: a free name") << false << "张三" << "";
    }

    void namesAreUnique()
    {
        QFETCH(bool, adding);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        TOLVA_SQLITE_ONLY(); // the passwords as the file keeps them; a server's are its logins'
        Fixture f;
        Open<Tsbpassset> s(f);
        s.screen.users().moveTo(1);
        if (adding)
            s.click("btn_add");
        s.field("Edit1")->setFocus();
        s.field("Edit1")->selectAll();
        // Typed key by key, so in place each keystroke is stored until the one that completes a
        // taken name.
        typeText(s.field("Edit1"), name);
        if (adding) {
            s.set("Edit2", "pw");
            s.click("btn_add");
        }
        if (refusal.isEmpty()) {
            QCOMPARE(f.ui.texts(), QStringList());
            QCOMPARE(usersTable(*f.store).at(adding ? 2 : 1), name + (adding ? "|录入|pw" : "|录入|1"));
            return;
        }
        // Refused once, on the keystroke that completed the name: in place, the row keeps what
        // the keystrokes before stored; added, nothing is.
        QCOMPARE(f.ui.texts(), QStringList{refusal});
        QCOMPARE(usersTable(*f.store),
                 (QStringList{"管理员|管理|1", adding ? "录入员|录入|1" : name.chopped(1) + "|录入|1"}));
        QCOMPARE(s.field("Edit1")->text(), name);
        QCOMPARE(s.screen.adding(), adding);
        if (!adding)
            return;
        QCOMPARE(s.field("Edit2")->text(), QString("pw"));
        // Mended, the same row saves.
        s.set("Edit1", "张三");
        s.click("btn_add");
        QVERIFY(!s.screen.adding());
        QCOMPARE(usersTable(*f.store).last(), QString("张三|录入|pw"));
    }

    void leavingRestoresTheAdministratorAndDropsIncompleteRows()
    {
        Fixture f;
        f.store->exec("update sbpass set popedoma='录入' where namea='管理员'");
        // Four incomplete rows (empty right, null name, empty name, null right) and one complete
        // row. Leaving deletes the four and gives the first row back the 管理 right.
        f.store->exec("insert into sbpass(namea,passa,popedoma) values('空权限','1',''),(null,'1','查询'),"
                      "('','1','查询'),('无权限','1',null),('王五','1','查询')");
        Open<Tsbpassset> s(f);
        s.click("btn_exit");
        QCOMPARE(f.ui.texts("message"), QStringList{"第一条记录的权限必须是管理人员，系统已自动代入！"});
        QVERIFY(f.ui.log.first().caption != "提醒您!!"); // a plain message
        // On a server the table's password column is empty, since passwords are kept as the
        // logins'.
        const QString pw = f.store->isServer() ? "" : "1"; // a server keeps passwords as its logins'
        QCOMPARE(usersTable(*f.store), (QStringList{"管理员|管理|" + pw, "录入员|录入|" + pw, "王五|查询|" + pw}));
        QVERIFY(!s.screen.isVisible());

        // Nothing to mend: no message.
        f.ui.clear();
        // A second leave finds nothing to mend: it returns false, shows no message and keeps all
        // three rows.
        QVERIFY(!users::leave(*f.store));
        QCOMPARE(usersTable(*f.store).size(), 3);
    }

    void systemMenuOpensTheWindows()
    {
        Fixture f;
        f.logIn("录入员");
        Tsbmain menu(*f.context);
        addScreens(menu, *f.context);
        // Menu items paired with the window each one opens. All of them are enabled even for the
        // 录入 right.
        const QList<QPair<QString, QString>> items = {{"N01", "sbpassb"}, {"N17", "sbpassjc"}, {"N22", "srf"},
                                                      {"N31", "dwm"}, {"N43", "Tczbp_setup"}};
        for (const auto &[item, window] : items) {
            QVERIFY(menu.item(item)->isEnabled());
            // Each window is answered at once, and the last modal text recorded names the window
            // that was opened.
            f.ui.windows[window] = [](QDialog *) { return 0; };
            menu.item(item)->trigger();
            QCOMPARE(f.ui.texts("modal").last(), window);
        }
    }

    void administrationWindowCannotBeEscaped()
    {
        Fixture f;
        Open<Tsbpassset> s(f);
        // Escape leaves the administration window open, so it is only left through the exit button
        // and its checks.
        QTest::keyClick(&s.screen, Qt::Key_Escape);
        QVERIFY(s.screen.isVisible());
    }
};

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
