/*
 * Assembles the title, reason, button label and settings path shown for one readiness step. Two
 * constant tables hold the wording, one keyed by step and one by action, and step_copy looks up a
 * row in each with the same linear search. The title and reason then pass through text_on, which
 * picks between the common and the Linux wording. The label is taken straight from the action row,
 * with one exception for choosing a keyboard, and path_of supplies the path. Nothing here is
 * allocated or changed at run time: the table texts are views of string literals.
 */
#include "core/copy/step_copy.h"

#include "core/copy/shell.h"
#include "core/copy/table.h"

namespace quendrile::copy {
namespace {

// One row of kSteps. It must stay an aggregate with its members in this order, because the table
// fills it by position. The two Linux members have default values, so a row that stops after `why`
// compiles and keeps them as arrays of empty views, which text_on reads as "use the common text".
struct StepRow {
  // The search key. Rows are found by this value and not by their position, and the first match
  // wins, so a second row for the same step would never be reached.
  StepId step;
  // The strings in each Texts stand in the order of Locale::index(): in these tables English,
  // Korean, Spanish, Japanese, Chinese. Swapping two of them still compiles and shows the wrong
  // language, and leaving out the last ones compiles too, with empty views in their place.
  Texts title;
  Texts why;
  // The Linux texts where the step is about this system's own things; empty elsewhere.
  Texts linux_title = {};
  // A row that changes only the reason on Linux must still write {} for linux_title, as microphone
  // and model do. Without that placeholder the Linux reason would land in linux_title and appear
  // as the title. Title and reason fall back separately, so microphone on Linux keeps the title
  // "Microphone" and gets the sound-server text below it.
  Texts linux_why = {};
};

// One row of kActions. Unlike StepRow it has no Linux texts, so a label is the same on every
// platform.
struct ActionRow {
  StepAction action;
  Texts label;
};

// clang-format off
constexpr std::array<StepRow, 10> kSteps = {{
    {StepId::microphone,
     {"Microphone", "마이크", "Micrófono", "マイク", "麦克风"},
     {"Quendrile needs the microphone to hear you. Cloud dictation streams your audio to our relay for faster, more accurate results; turn it off in Settings and audio is processed on this device only.", "목소리를 들으려면 마이크가 필요합니다. 클라우드 받아쓰기는 더 빠르고 정확한 결과를 위해 오디오를 릴레이 서버로 스트리밍합니다. 설정에서 끄면 오디오는 이 기기에서만 처리됩니다.", "Quendrile necesita el micrófono para oírte. El dictado en la nube envía tu audio a nuestro servidor de retransmisión para obtener resultados más rápidos y precisos; desactívalo en Ajustes y el audio se procesará solo en este dispositivo.", "Quendrile があなたの声を聞くにはマイクが必要です。クラウド音声入力では、より速く正確な結果を得るために音声を当社のリレーサーバーへ送信します。設定でオフにすると、音声はこのデバイス上だけで処理されます。", "Quendrile 需要使用麦克风来听取你的声音。云端听写会将音频传送到我们的中继服务器，以获得更快、更准确的结果；在设置中关闭后，音频只会在此设备上处理。"},
     {},
     {"Quendrile hears you through the sound server (PipeWire or PulseAudio) and a microphone it offers. If no sound server is running, start it — systemctl --user start pipewire pipewire-pulse, or pulseaudio --start — plug in a microphone, and check again.", "Quendrile는 사운드 서버(PipeWire 또는 PulseAudio)와 그 서버가 제공하는 마이크로 목소리를 듣습니다. 사운드 서버가 실행 중이 아니면 systemctl --user start pipewire pipewire-pulse 또는 pulseaudio --start로 시작하고, 마이크를 연결한 뒤 다시 확인하세요.", "Quendrile te oye a través del servidor de sonido (PipeWire o PulseAudio) y de un micrófono que este ofrezca. Si no hay ningún servidor de sonido en marcha, inícialo —systemctl --user start pipewire pipewire-pulse, o pulseaudio --start—, conecta un micrófono y vuelve a comprobarlo.", "Quendrile はサウンドサーバー（PipeWire または PulseAudio）と、そこで使えるマイクを通してあなたの声を聞きます。サウンドサーバーが動いていない場合は、systemctl --user start pipewire pipewire-pulse または pulseaudio --start で起動し、マイクを接続してから、もう一度確認してください。", "Quendrile 通过声音服务器（PipeWire 或 PulseAudio）及其提供的麦克风听取你的声音。如果没有运行声音服务器，请用 systemctl --user start pipewire pipewire-pulse 或 pulseaudio --start 启动它，接上麦克风，然后再检查一次。"}},
    {StepId::accessibility,
     {"Typing into other apps", "다른 앱에 입력하기", "Escribir en otras apps", "ほかのアプリへの入力", "在其他 App 中输入"},
     {"This is what lets Quendrile place text at your cursor instead of making you copy and paste.", "이 권한이 있어야 복사해서 붙여 넣지 않아도 커서 위치에 바로 텍스트가 입력됩니다.", "Esto permite que Quendrile coloque el texto en el cursor en lugar de obligarte a copiar y pegar.", "これにより、Quendrile はコピー＆ペーストの手間なしに、カーソル位置へ直接テキストを入力できます。", "有了这项权限，Quendrile 就能直接在光标处输入文本，无需你复制粘贴。"},
     {"Shortcut and typing", "단축키와 입력", "Atajo y escritura", "ショートカットと入力", "快捷键和输入"},
     {"Quendrile hears its shortcut and types at your cursor through X11 (XInput 2 and XTEST). A Wayland session allows neither: log out, choose an X11 session at the login screen — the gear or session menu beside your name, such as “GNOME on Xorg” or “Plasma (X11)” — and log in again. The rest of the setup works in any session.", "Quendrile는 X11(XInput 2와 XTEST)을 통해 단축키를 듣고 커서 위치에 입력합니다. Wayland 세션에서는 둘 다 할 수 없습니다. 로그아웃한 뒤 로그인 화면에서 이름 옆의 톱니바퀴나 세션 메뉴로 X11 세션(예: “GNOME on Xorg”, “Plasma (X11)”)을 고르고 다시 로그인하세요. 나머지 설정은 어느 세션에서나 할 수 있습니다.", "Quendrile oye su atajo y escribe en el cursor a través de X11 (XInput 2 y XTEST). Una sesión Wayland no permite ninguna de las dos cosas: cierra la sesión, elige una sesión X11 en la pantalla de inicio de sesión —el engranaje o el menú de sesión junto a tu nombre, por ejemplo «GNOME on Xorg» o «Plasma (X11)»— y vuelve a entrar. El resto de la configuración funciona en cualquier sesión.", "Quendrile は X11（XInput 2 と XTEST）を通してショートカットを受け取り、カーソル位置に入力します。Wayland セッションではどちらもできません。ログアウトし、ログイン画面で名前の横にある歯車またはセッションメニューから X11 セッション（例：「GNOME on Xorg」「Plasma (X11)」）を選んで、もう一度ログインしてください。ほかのセットアップはどのセッションでも進められます。", "Quendrile 通过 X11（XInput 2 和 XTEST）接收快捷键并在光标处输入。Wayland 会话两者都不允许：请注销，在登录界面点名字旁边的齿轮或会话菜单，选择 X11 会话（例如“GNOME on Xorg”或“Plasma (X11)”），然后重新登录。其余设置在任何会话中都能完成。"}},
    {StepId::input_monitoring,
     {"Shortcut key", "단축키", "Tecla de atajo", "ショートカットキー", "快捷键"},
     {"macOS treats the global shortcut as a separate permission from typing. Without it the key does nothing.", "macOS는 전역 단축키를 입력과 별개의 권한으로 취급합니다. 이 권한이 없으면 키를 눌러도 아무 일도 일어나지 않습니다.", "macOS trata el atajo global como un permiso distinto del de escribir. Sin él, la tecla no hace nada.", "macOS では、グローバルショートカットは入力とは別の許可として扱われます。許可がないと、キーを押しても何も起きません。", "macOS 将全局快捷键视为与输入不同的单独权限。没有它，按键将不起作用。"}},
    {StepId::full_access,
     {"Full Access for the keyboard", "키보드 전체 접근 허용", "Acceso total para el teclado", "キーボードのフルアクセス", "键盘的完全访问权限"},
     {"The Quendrile keyboard needs Full Access to reach your dictionary and settings. Nothing is sent to a server.", "Quendrile 키보드가 사전과 설정을 사용하려면 전체 접근 권한이 필요합니다. 서버로 전송되는 것은 없습니다.", "El teclado de Quendrile necesita acceso total para llegar a tu diccionario y tus ajustes. No se envía nada a ningún servidor.", "Quendrile キーボードが辞書と設定にアクセスするには、フルアクセスが必要です。サーバーには何も送信されません。", "Quendrile 键盘需要完全访问权限才能读取你的词典和设置。不会向服务器发送任何内容。"}},
    {StepId::enable_ime,
     {"Turn on the keyboard", "키보드 켜기", "Activa el teclado", "キーボードをオンにする", "启用键盘"},
     {"Android keeps new keyboards off until you enable them in system settings.", "Android에서는 새 키보드를 시스템 설정에서 켜기 전까지 사용할 수 없습니다.", "Android mantiene desactivados los teclados nuevos hasta que los activas en los ajustes del sistema.", "Android では、新しいキーボードはシステム設定で有効にするまでオフのままです。", "在系统设置中启用之前，Android 会让新键盘保持关闭状态。"}},
    {StepId::select_ime,
     {"Switch to Quendrile", "Quendrile로 전환", "Cambia a Quendrile", "Quendrile に切り替える", "切换到 Quendrile"},
     {"The keyboard is enabled but not in use yet. Select it to start voice typing.", "키보드가 켜져 있지만 아직 사용 중이 아닙니다. 선택하면 음성 입력을 시작할 수 있습니다.", "El teclado está activado, pero aún no está en uso. Selecciónalo para empezar a escribir con la voz.", "キーボードは有効になっていますが、まだ使われていません。選択すると音声入力を始められます。", "键盘已启用，但尚未使用。选择它即可开始语音输入。"}},
    {StepId::model,
     {"On-device model", "기기 내 모델", "Modelo en el dispositivo", "デバイス上のモデル", "设备端模型"},
     {"The speech model ships inside the app, so when you are offline it takes over and keeps typing.", "음성 모델이 앱에 포함되어 있어 오프라인일 때도 이어서 입력합니다.", "El modelo de voz viene incluido en la app, así que cuando no tienes conexión se encarga él y sigue escribiendo.", "音声モデルはアプリに含まれているため、オフラインのときはこのモデルが引き継いで入力を続けます。", "语音模型内置于 App 中，因此在你离线时它会接手，继续为你输入。"},
     {},
     {"Quendrile recognises speech with a model kept on this computer. Download it here when you choose, or copy a model file into the models folder; after that, dictation keeps working offline.", "Quendrile는 이 컴퓨터에 둔 모델로 음성을 인식합니다. 원할 때 여기에서 다운로드하거나 모델 파일을 모델 폴더에 복사하세요. 그 뒤로는 오프라인에서도 받아쓰기가 계속됩니다.", "Quendrile reconoce la voz con un modelo guardado en este ordenador. Descárgalo aquí cuando quieras o copia un archivo de modelo en la carpeta de modelos; después, el dictado sigue funcionando sin conexión.", "Quendrile はこのコンピュータに置いたモデルで音声を認識します。好きなときにここからダウンロードするか、モデルファイルをモデルフォルダにコピーしてください。その後はオフラインでも音声入力を続けられます。", "Quendrile 使用保存在这台电脑上的模型识别语音。你可以在需要时从这里下载，或将模型文件复制到模型文件夹中；之后离线时听写也能继续。"}},
    {StepId::hotkey,
     {"Your shortcut", "내 단축키", "Tu atajo", "ショートカット", "你的快捷键"},
     {"Pick the key you'll press to start talking. You can change it any time.", "말하기를 시작할 때 누를 키를 고르세요. 언제든지 바꿀 수 있습니다.", "Elige la tecla que pulsarás para empezar a hablar. Puedes cambiarla cuando quieras.", "話し始めるときに押すキーを選んでください。いつでも変更できます。", "选择开始说话时要按的键。你可以随时更改。"}},
    {StepId::sign_in,
     {"Sign in", "로그인", "Iniciar sesión", "サインイン", "登录"},
     {"Cloud dictation runs on your account, so sign in to use it. Signing in also turns on cloud text polishing.", "클라우드 받아쓰기는 계정으로 동작하므로 로그인해야 사용할 수 있습니다. 로그인하면 클라우드 텍스트 다듬기도 함께 켜집니다.", "El dictado en la nube funciona con tu cuenta, así que inicia sesión para usarlo. Al iniciar sesión también se activa el pulido de texto en la nube.", "クラウド音声入力はアカウントで動作するため、使うにはサインインしてください。サインインすると、クラウドでのテキスト整形もオンになります。", "云端听写需通过你的账户运行，请登录后使用。登录后还会开启云端文本润色。"}},
    {StepId::password_fields,
     {"Password fields", "암호 필드", "Campos de contraseña", "パスワード欄", "密码栏"},
     {"Quendrile stays out of password fields by asking the accessibility bus (at-spi2-core). Without it, dictation still works everywhere but cannot tell a password field apart — install or start at-spi2-core, then check again.", "Quendrile는 접근성 버스(at-spi2-core)에 물어 암호 필드에는 입력하지 않습니다. 버스가 없어도 받아쓰기는 어디서나 되지만 암호 필드를 구별할 수 없습니다. at-spi2-core를 설치하거나 시작한 뒤 다시 확인하세요.", "Quendrile evita los campos de contraseña consultando el bus de accesibilidad (at-spi2-core). Sin él, el dictado sigue funcionando en todas partes, pero no puede distinguir un campo de contraseña: instala o inicia at-spi2-core y vuelve a comprobarlo.", "Quendrile はアクセシビリティバス（at-spi2-core）に問い合わせて、パスワード欄には入力しないようにしています。バスがなくても音声入力はどこでも使えますが、パスワード欄を見分けられません。at-spi2-core をインストールするか起動してから、もう一度確認してください。", "Quendrile 通过询问辅助功能总线（at-spi2-core）来避开密码栏。没有它，听写在任何地方仍可使用，但无法识别密码栏——请安装或启动 at-spi2-core，然后再检查一次。"}},
}};

// Each StepAction has one row. A new action needs a row here and a larger array size: too many
// rows for the size is a compile error, but a size larger than the rows adds value-initialised
// ones at the end, and find would then fall back to an empty row. The `none` row holds empty
// strings on purpose, so that an action without a button gives an empty label by the ordinary
// lookup instead of reaching the fallback. The order matters only for the last row, which find
// returns when nothing matches.
constexpr std::array<ActionRow, 12> kActions = {{
    {StepAction::request_in_app, {"Allow", "허용하기", "Permitir", "許可", "允许"}},
    {StepAction::open_settings, {"Open settings", "설정 열기", "Abrir ajustes", "設定を開く", "打开设置"}},
    {StepAction::re_add_in_settings, {"Fix the permission", "권한 다시 등록", "Arreglar el permiso", "権限を登録し直す", "重新授权"}},
    {StepAction::download_model, {"Download", "다운로드", "Descargar", "ダウンロード", "下载"}},
    {StepAction::redownload_model, {"Download again", "다시 받기", "Volver a descargar", "再ダウンロード", "重新下载"}},
    {StepAction::wait, {"Downloading", "받는 중", "Descargando", "ダウンロード中", "下载中"}},
    {StepAction::choose_hotkey, {"Set shortcut", "단축키 설정", "Definir atajo", "ショートカットを設定", "设置快捷键"}},
    {StepAction::sign_in, {"Sign in", "로그인", "Iniciar sesión", "サインイン", "登录"}},
    {StepAction::reinstall_app, {"Reinstall Quendrile", "Quendrile 다시 설치", "Reinstalar Quendrile", "Quendrile を再インストール", "重新安装 Quendrile"}},
    {StepAction::contact_admin, {"Learn more", "자세히 보기", "Más información", "詳しく見る", "了解详情"}},
    {StepAction::none, {"", "", "", "", ""}},
    {StepAction::recheck, {"Check again", "다시 확인", "Volver a comprobar", "もう一度確認", "重新检查"}},
}};

// Replaces the "Open settings" label when the target of open_settings is select_keyboard. It
// stands outside kActions because rows there are keyed by action alone and cannot tell one target
// from another.
constexpr Texts kChooseKeyboard = {"Choose keyboard", "키보드 선택", "Elegir teclado", "キーボードを選ぶ", "选择键盘"};

// On macos a permission that is granted but not working is fixed by removing the app from the
// list and adding it again; these say how.
constexpr Texts kReAddAccessibility = {"System Settings › Privacy & Security › Accessibility — select Quendrile, press −, then + and add it again", "시스템 설정 › 개인정보 보호 및 보안 › 손쉬운 사용 — Quendrile를 선택해 − 로 지운 뒤 + 로 다시 추가", "Ajustes del Sistema › Privacidad y seguridad › Accesibilidad — selecciona Quendrile, pulsa − y luego + para volver a añadirlo", "システム設定 › プライバシーとセキュリティ › アクセシビリティ — Quendrile を選んで − で削除し、+ で追加し直します", "系统设置 › 隐私与安全性 › 辅助功能 — 选中 Quendrile，按 − 删除，再按 + 重新添加"};
// Only Accessibility and Input Monitoring have such instructions. For another target, path_of
// falls back to the plain settings path, so a new target that needs removing and adding again
// needs both a constant here and a test in path_of.
constexpr Texts kReAddInputMonitoring = {"System Settings › Privacy & Security › Input Monitoring — select Quendrile, press −, then + and add it again", "시스템 설정 › 개인정보 보호 및 보안 › 입력 모니터링 — Quendrile를 선택해 − 로 지운 뒤 + 로 다시 추가", "Ajustes del Sistema › Privacidad y seguridad › Monitorización de los dispositivos de entrada — selecciona Quendrile, pulsa − y luego + para volver a añadirlo", "システム設定 › プライバシーとセキュリティ › 入力監視 — Quendrile を選んで − で削除し、+ で追加し直します", "系统设置 › 隐私与安全性 › 输入监控 — 选中 Quendrile，按 − 删除，再按 + 重新添加"};
// clang-format on

template <class RowT, class Key>
const RowT& find(const auto& rows, Key RowT::*member, Key key) {
  // RowT and Key are deduced from the member pointer, so one function serves both tables:
  // &StepRow::step searches by StepId and &ActionRow::action by StepAction. A scan from the front
  // is enough for tables this short and leaves the rows free of any sorting rule. The result
  // refers into `rows`, which must therefore outlive it; the two constexpr tables do.
  for (const RowT& row : rows) {
    if (row.*member == key) return row;
  }
  // Reached only when no row has the key, for instance an enumerator added without a row or a
  // value cast from outside the enum. The caller then gets the last row, password_fields or
  // recheck, with no error. The table must not be empty, since back() on an empty array is
  // undefined.
  return rows.back();
}

// Gives a path only for the two actions that send the user to the system's settings. The order of
// the tests matters: the macOS instructions are tried first, because the second test also accepts
// re_add_in_settings and would otherwise answer with the plain path.
std::string_view path_of(StepAction action, SettingsTarget target, Platform platform,
                         Locale locale) {
  // Both conditions are needed. With open_settings on macOS the user gets the plain path, and
  // re_add_in_settings on any other platform does too. On macOS, re_add_in_settings with the
  // microphone target matches neither inner test and falls through to settings_path.
  if (action == StepAction::re_add_in_settings && platform == Platform::macos) {
    if (target == SettingsTarget::accessibility) return kReAddAccessibility[locale.index()];
    if (target == SettingsTarget::input_monitoring) return kReAddInputMonitoring[locale.index()];
  }
  if (action == StepAction::open_settings || action == StepAction::re_add_in_settings) {
    return settings_path(target, platform, locale);
  }
  // A default view has size zero and a null data(). It compares equal to "", so test it with
  // empty() and do not pass data() to code that expects a C string.
  return {};
}

}  // namespace

StepCopy step_copy(StepId step, StepAction action, SettingsTarget target, Platform platform,
                   Locale locale) {
  // Used for the labels, which are plain array reads without a bounds check, so the index must be
  // below Locale::count.
  const std::size_t i = locale.index();
  const StepRow& texts = find(kSteps, &StepRow::step, step);
  // The platform plays no part in this choice. The path is still worked out as for any other
  // open_settings call, so only the label differs.
  const bool choose_keyboard =
      action == StepAction::open_settings && target == SettingsTarget::select_keyboard;
  // For example, model with download_model on linux in English gives the title "On-device model",
  // since linux_title is empty, the reason that starts "Quendrile recognises speech", the label
  // "Download" and an empty path. With open_settings and select_keyboard the label becomes "Choose
  // keyboard" and the path comes from settings_path.
  return StepCopy{
      .title = text_on(texts.title, texts.linux_title, locale, platform),
      .why = text_on(texts.why, texts.linux_why, locale, platform),
      .action_label = choose_keyboard ? kChooseKeyboard[i]
                                      : find(kActions, &ActionRow::action, action).label[i],
      .settings_path = path_of(action, target, platform, locale),
  };
}

}  // namespace quendrile::copy
