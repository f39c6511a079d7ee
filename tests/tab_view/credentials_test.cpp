// Connecting to a server that wants a password, through the application's
// wiring: the tab's commands install the asker, "gio mount" (a stand-in on
// PATH that asks like the real one) puts its prompts to our dialog, and what
// is typed there reaches gio on its input, not its command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/credentials_dialog.h"
#include "tab_view/tab_commands.h"

namespace tab_view {
namespace {

using testing_support::wait_for;

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QDialog* credentials_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "credentials" && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

TEST(Credentials, ConnectAsksInOurDialogAndFeedsGioItsInput) {
    testing_support::TempDir dir;
    testing_support::EnvGuard env;
    env.set("TOLVANE_SETTINGS", dir / "data");
    settings::install(settings::Settings{});
    const std::string args = dir / "args.log", answers = dir / "answers.log";
    const std::string share = dir.mkdir("share");
    const std::string tool = dir.write("bin/gio",
                                       "#!/bin/sh\n"
                                       "printf '%s\\n' \"$*\" >> '" +
                                           args +
                                           "'\n"
                                           "if [ \"$1\" = info ]; then printf 'local path: " +
                                           share +
                                           "\\n'; exit 0; fi\n"
                                           "printf 'Enter user and password for share on nas:\\n'\n"
                                           "printf 'User [ana]: '; read user || exit 3\n"
                                           "printf 'Domain [WORKGROUP]: '; read domain || exit 3\n"
                                           "printf 'Password: '; read pw || exit 3\n"
                                           "printf '%s|%s|%s\\n' \"$user\" \"$domain\" \"$pw\" >> '" +
                                           answers +
                                           "'\n"
                                           "[ \"$pw\" = 'p@ss word' ] || { echo 'gio: smb://nas/photos: "
                                           "Permission denied' >&2; exit 2; }\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    env.set("PATH", (dir / "bin") + ":" + std::getenv("PATH"));

    finder::Finder tab(dir.mkdir("home"), std::nullopt, nullptr);
    QWidget root;
    install_tab_commands(&root, &tab);
    root.show();
    for (const bool connect : {false, true}) {
        SCOPED_TRACE(connect ? "Connect" : "Cancel");
        tab.notice.reset();
        tab.connect_server("smb://ana:leaked@nas/photos");
        ASSERT_TRUE(wait_for([] { return credentials_dialog() != nullptr; }));
        QDialog* dialog = credentials_dialog();
        EXPECT_EQ(dialog->findChild<QLabel*>("credentials-message")->text(),
                  "Enter user and password for share on nas:");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("user")->text(), "ana");
        auto* password = dialog->findChild<QLineEdit*>("password");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialog->findChild<QLineEdit*>("domain")->isVisibleTo(dialog)) << "a Windows share";
        if (connect) {
            dialog->findChild<QLineEdit*>("domain")->setText("HOME");
            password->setText("p@ss word");
            QTest::mouseClick(dialog->findChild<QPushButton*>("connect"), Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        }
        ASSERT_TRUE(wait_for([] { return credentials_dialog() == nullptr; }));
        if (connect)
            ASSERT_TRUE(wait_for([&] { return finder::same_path(tab.folder, share); })) << "the mount is shown";
        else
            ASSERT_TRUE(wait_for([&] { return tab.notice.has_value(); }));
    }
    EXPECT_EQ(tab.notice, std::nullopt);
    EXPECT_EQ(read(answers), "ana|HOME|p@ss word\n");
    EXPECT_EQ(read(args), "mount smb://ana@nas/photos\nmount smb://ana@nas/photos\ninfo smb://ana@nas/photos\n")
        << "no password on any command line";
    EXPECT_EQ(settings::current().recent_servers, std::vector<std::string>{"smb://ana@nas/photos"});
    settings::wait_for_saves();
}

}  // namespace
}  // namespace tab_view
