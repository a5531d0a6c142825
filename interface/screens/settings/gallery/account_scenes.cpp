/*
 * Renders the account pane's states as still images, one file per scene in the given theme. Each
 * scene runs in a fresh World, so no session, relay route or setting carries over to the next. The
 * renderer puts the settings shell over the device's state, opens the account category and lets
 * the opening vault check end. The scene's reach step then drives the real widgets or the device
 * directly, and the shell, or the dialog the scene names, is grabbed.
 */
#include "interface/screens/settings/gallery/account_scenes.h"

#include <qcoro/qcorotask.h>

#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "interface/design/qd_button.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_still_render.h"
#include "interface/screens/settings/account_section.h"
#include "interface/screens/settings/gallery/screen_scenes.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/screens/settings/vault_settings.h"
#include "interface/state/account/tests/account_test_support.h"
#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::screens::gallery {

namespace {

using channel::Value;
using native::testing::modelRoute;
using sync::testing::Device;
using sync::testing::LoopbackRelay;

// The pending scene makes this route refuse, while deleteWith makes it grant a token.
constexpr const char* kPasswordGrant = "/auth/v1/token?grant_type=password";

// Member order matters: destruction runs backwards, so the shell goes before the device whose
// state it shows, and the device before the relay it was built on. `general` is borrowed and set
// by the shell's page builder.
struct World {
  LoopbackRelay relay;
  std::unique_ptr<Device> device;
  GeneralSettingsPage* general = nullptr;
  std::unique_ptr<SettingsShell> shell;

  // Searches the shell's whole object tree by object name and gives null when nothing matches.
  // Most scenes use the result unchecked, so renaming a widget in the settings breaks them.
  template <class W>
  W* find(const char* key) const {
    return shell->findChild<W*>(QLatin1String(key));
  }
  AccountSection* section() const { return find<AccountSection>("account-section"); }
  void wait(const std::function<bool()>& done) {
    ui::state::testing::spinUntil(done, 5000);
    settle();
  }
  // Bypasses the form: the session is placed first, then announced, and the vault status is
  // fetched to its end before the scene goes on.
  void signIn(const std::string& user = "user-1") {
    device->signIn(user);
    device->state->account()->announce();
    QCoro::waitFor(device->sync->refreshVaultStatus());
    settle();
  }
  // Sends key presses because QLineEdit::setText does not emit textEdited, so handlers of user
  // edits would stay silent.
  void type(const char* key, const QString& text) {
    auto* field = find<QLineEdit>(key);
    field->clear();
    QTest::keyClicks(field, text);
  }
  // Deletes the signed-in account with a password; the relay answers `reply`.
  void deleteWith(int status, const QByteArray& reply, const std::string& user) {
    // The grant answers with a token for the same user, so the scene's outcome rests on the
    // deletion reply alone.
    relay.server().route(kPasswordGrant, modelRoute(200, account::testing::tokenAnswer(user)));
    relay.server().route("/v1/account/delete", modelRoute(status, reply));
    QCoro::waitFor(device->flows->authDeleteAccount("password"));
    settle();
  }
};

// An empty `reach` shows the pane as it opens, and an empty `grab` takes the shell.
struct Scene {
  QString name;
  std::function<void(World&)> reach;
  // The dialog or window to grab instead of the shell, found after `reach`.
  std::function<QWidget*(World&)> grab = {};
};

}  // namespace

bool renderAccountScenes(const QDir& out, const QString& theme) {
  const std::vector<Scene> scenes{
      {"signed-out", {}},
      {"create",
       [](World& w) {
         // The pending scene fills the same field names without this click, so the segment must
         // switch before submitting.
         w.find<design::QdSegmentOption>("segment-create")->click();
         w.type("account-email", QStringLiteral("ada@example.com"));
         w.type("account-password", QStringLiteral("short"));
         w.find<design::QdButton>("account-submit")->click();
         w.wait([&w] { return !w.device->flows->authBusy(); });
       }},
      {"pending",
       [](World& w) {
         w.relay.server().route(kPasswordGrant,
                                modelRoute(400, R"({"error_code":"email_not_confirmed"})"));
         w.type("account-email", QStringLiteral("ada@example.com"));
         w.type("account-password", QStringLiteral("correct horse"));
         w.find<design::QdButton>("account-submit")->click();
         w.wait([&w] { return w.device->flows->authState() == "pendingVerification"; });
       }},
      {"signed-in-synced",
       [](World& w) {
         // The mark is keyed by user id and has to match signIn's default, "user-1"; it is written
         // before the session exists.
         w.device->state->writeMark("summary_consent", Value::map({{"user-1", 1772700000}}));
         w.signIn();
         QCoro::waitFor(w.device->sync->setVaultSync(true));
         QCoro::waitFor(w.device->sync->setLexiconSync(true));
         w.device->idle();
       }},
      {"deletion-accepted-reauth",
       [](World& w) {
         // Two accounts in a row: the first deletion is accepted with cleanup pending, the second
         // is refused until the user signs in again. Signing out at the end shows the pane without
         // a session after both answers.
         w.signIn();
         w.deleteWith(200, R"({"ok":true,"cleanup_pending":true})", "user-1");
         w.signIn("user-2");
         w.deleteWith(403, R"({"error":"reauthentication_required"})", "user-2");
         QCoro::waitFor(w.device->flows->authSignOut());
         settle();
       }},
      {"deletion-owner",
       [](World& w) {
         w.signIn();
         // The status is the same 403 as in the reauthentication case; only the error word
         // differs.
         w.deleteWith(403, R"({"error":"transfer_ownership_required"})", "user-1");
       }},
      {"sync-paused",
       [](World& w) {
         w.signIn();
         QCoro::waitFor(w.device->sync->setVaultSync(true));
         w.device->idle();
         // The relay goes away only after sync is on and the device idle, so it is the later
         // refresh that meets the outage.
         w.relay.available = false;
         QCoro::waitFor(w.device->sync->refreshVaultStatus());
         settle();
       }},
      {"sync-failed",
       [](World& w) {
         // Armed before signing in, because signIn already refreshes the vault status.
         w.device->failing->failing.insert("vaultConsent");
         w.signIn();
       }},
      {"consent-sheet",
       [](World& w) {
         w.signIn();
         // Clicks the switch, where the synced scene calls setLexiconSync directly, because the
         // sheet is opened by the widgets.
         w.find<settings_rows::Toggle>("lexicon-sync-switch")->click();
         settle();
       },
       [](World& w) -> QWidget* { return w.find<QWidget>("lexicon-consent-sheet"); }},
      {"delete-password",
       [](World& w) {
         w.signIn();
         w.find<design::QdButton>("account-delete")->click();
         settle();
       },
       [](World& w) -> QWidget* { return w.find<QWidget>("account-delete-dialog"); }},
      {"delete-provider",
       [](World& w) {
         w.signIn();
         // Works on a copy that is then put back; the dereference relies on the signIn above. The
         // announcement comes before the delete click, so the pane hears of the provider before
         // the dialog is built.
         account::AuthSession session = *w.device->flows->authSession();
         session.provider = "google";
         w.device->flows->setSession(session);
         w.device->state->account()->announce();
         settle();
         w.find<design::QdButton>("account-delete")->click();
         settle();
       },
       [](World& w) -> QWidget* { return w.find<QWidget>("account-delete-dialog"); }},
      {"reset-sent",
       [](World& w) {
         w.relay.server().route("/auth/v1/recover", modelRoute(200, "{}"));
         w.type("account-email", QStringLiteral("ada@example.com"));
         w.find<design::QdButton>("account-forgot")->click();
         // The answer arrives through the event loop, so the scene waits for the line itself to
         // exist.
         w.wait([&w] { return w.find<QWidget>("transient-line") != nullptr; });
       }},
  };

  bool ok = true;
  for (const Scene& scene : scenes) {
    World world;
    world.device = std::make_unique<Device>(world.relay);
    world.shell = galleryShell(*world.device->state, world.general);
    world.shell->resize(1000, 860);
    world.shell->show();
    settle();
    // Checked only after showing and settling, since the pointer stays null until the shell builds
    // the general page.
    if (world.general == nullptr) return false;
    world.general->list()->select(SettingsCategory::account);
    settle();
    // Lets the check begun on opening finish, so its answer cannot land in the middle of the
    // scene's own steps.
    world.wait([&world] { return !world.device->sync->vaultChecking(); });
    if (scene.reach) scene.reach(world);
    settle();
    QWidget* target = scene.grab ? scene.grab(world) : world.shell.get();
    if (target == nullptr) return false;
    // The save stands left of `&& ok`, so later scenes are still written after one has failed.
    ok = design::qdSaveGrab(*target,
                            out.filePath(QString("account-%1-%2.png").arg(theme, scene.name))) &&
         ok;
    // The shell is not closed here, only a scene's own dialog, and the closing events run while
    // the World still exists.
    if (QWidget* dialog = scene.grab ? target : nullptr) dialog->close();
    settle();
  }
  return ok;
}

}  // namespace quendrile::screens::gallery
