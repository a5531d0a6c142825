/*
 * Holds the introduction and home-screen texts as one constant table and hands out either all its
 * rows or the column for one language and platform. Each row has a key and five texts in Locale's
 * order; five rows add a second set with the Linux wording, such as the fn notices that would
 * otherwise speak of macOS or the Mac. Some texts are pieces of a sentence: in English the prefix
 * "Press ", a key name and the suffix " and talk" join to "Press fn and talk", so the spaces at
 * their edges must be kept.
 */
#include <array>

#include "core/copy/home.h"

namespace quendrile::copy {
namespace {

// clang-format off
constexpr std::array<Row, 20> kHome = {{
    {"intro_title", {"Two minutes, once", "한 번만, 2분이면 됩니다", "Dos minutos, una sola vez", "最初に一度だけ、2分で", "只需一次，两分钟"}},
    {"intro_body", {"A couple of permissions and a shortcut, then you talk and it types. Offline, it falls back to the speech model inside the app.", "권한 몇 가지와 단축키 하나만 정하면, 말하는 대로 입력됩니다. 오프라인에서는 앱에 들어 있는 음성 모델로 인식합니다.", "Un par de permisos y un atajo, y luego hablas y se escribe. Sin conexión, usa el modelo de voz incluido en la app.", "いくつかの許可とショートカットを設定すれば、話すだけで入力されます。オフラインのときはアプリ内蔵の音声モデルを使います。", "授予几项权限、设置一个快捷键，之后你说话它就打字。离线时会改用应用内置的语音模型。"}, {"A quick check of your desktop and a shortcut, then you talk and it types. Offline, it falls back to the speech model on this computer.", "데스크톱을 잠깐 확인하고 단축키 하나만 정하면, 말하는 대로 입력됩니다. 오프라인에서는 이 컴퓨터의 음성 모델로 인식합니다.", "Una comprobación rápida de tu escritorio y un atajo, y luego hablas y se escribe. Sin conexión, usa el modelo de voz de este ordenador.", "デスクトップを手早く確認してショートカットを設定すれば、話すだけで入力されます。オフラインのときはこのコンピュータの音声モデルを使います。", "快速检查一下桌面环境、设置一个快捷键，之后你说话它就打字。离线时会改用这台电脑上的语音模型。"}},
    {"label_done", {"DONE", "완료", "LISTO", "完了", "已完成"}},
    {"label_next", {"NEXT", "다음", "SIGUIENTE", "次へ", "下一步"}},
    {"home_press_prefix", {"Press ", "", "Pulsa ", "", "按下 "}},
    {"home_press_suffix", {" and talk", " 키를 누르고 말하세요", " y habla", " を押して話してください", " 然后说话"}},
    {"home_switch_to", {"Switch to the Quendrile keyboard and talk", "Quendrile 키보드로 바꾸고 말하세요", "Cambia al teclado de Quendrile y habla", "Quendrile キーボードに切り替えて話してください", "切换到 Quendrile 键盘，然后说话"}},
    {"home_promise", {"Fillers and accidental repeats are removed. Your wording stays exactly as you said it.", "군말과 실수로 반복한 말만 지우고, 표현은 말한 그대로 둡니다.", "Se quitan las muletillas y las repeticiones involuntarias. Tus palabras quedan tal como las dijiste.", "つなぎ言葉とうっかりした繰り返しだけを取り除き、言い回しは話したとおりに残します。", "只去掉口头禅和无意的重复，你的措辞保持原样。"}},
    {"home_settings", {"Settings", "설정", "Ajustes", "設定", "设置"}},
    {"home_attention", {"Something needs attention", "확인이 필요한 항목이 있습니다", "Hay algo que requiere tu atención", "確認が必要な項目があります", "有事项需要处理"}},
    {"home_dismiss", {"Dismiss", "닫기", "Descartar", "閉じる", "关闭"}},
    {"home_fn_notice_title", {"macOS also uses fn", "macOS도 fn 키를 사용합니다", "macOS también usa fn", "macOS も fn キーを使っています", "macOS 也在使用 fn 键"}, {"Your desktop also uses this key", "데스크톱도 이 키를 사용합니다", "Tu escritorio también usa esta tecla", "デスクトップもこのキーを使っています", "桌面环境也在使用这个键"}},
    {"home_fn_absent_title", {"This keyboard does not send fn", "이 키보드는 fn 키 신호를 보내지 않습니다", "Este teclado no envía fn", "このキーボードは fn を送信しません", "这个键盘不会发送 fn"}, {"This key does not reach applications", "이 키는 앱에 전달되지 않습니다", "Esta tecla no llega a las aplicaciones", "このキーはアプリに届きません", "这个键无法传到应用程序"}},
    {"home_fn_absent_body", {"Most keyboards that are not Apple’s handle fn inside the keyboard itself and send nothing to the Mac, so this shortcut cannot fire. Pick a different one below — Control+Option is a good default.", "Apple 키보드가 아닌 대부분의 키보드는 fn 키를 키보드 안에서 처리하고 Mac에는 아무것도 보내지 않아 이 단축키가 작동할 수 없습니다. 아래에서 다른 단축키를 고르세요. Control+Option이 무난합니다.", "La mayoría de los teclados que no son de Apple gestionan fn dentro del propio teclado y no envían nada al Mac, así que este atajo no puede activarse. Elige otro abajo: Control+Option es una buena opción.", "Apple 製以外のキーボードの多くは fn をキーボード内部で処理して Mac には何も送らないため、このショートカットは反応しません。下から別のものを選んでください。Control+Option がおすすめです。", "大多数非 Apple 键盘在键盘内部处理 fn，不会向 Mac 发送任何信号，因此这个快捷键无法触发。请在下方另选一个，Control+Option 是不错的选择。"}, {"On Linux the keyboard handles this key itself and sends nothing to applications, so this shortcut cannot fire. Pick a different one below — Right Alt is a good default.", "Linux에서는 키보드가 이 키를 직접 처리하고 앱에는 아무것도 보내지 않아 이 단축키가 작동할 수 없습니다. 아래에서 다른 단축키를 고르세요. 오른쪽 Alt가 무난합니다.", "En Linux el teclado gestiona esta tecla por sí mismo y no envía nada a las aplicaciones, así que este atajo no puede activarse. Elige otro abajo: Alt derecha es una buena opción.", "Linux ではこのキーはキーボード内部で処理され、アプリには何も送られないため、このショートカットは反応しません。下から別のものを選んでください。右 Alt がおすすめです。", "在 Linux 上，这个键由键盘自行处理，不会向应用程序发送任何信号，因此这个快捷键无法触发。请在下方另选一个，右 Alt 是不错的选择。"}},
    {"home_fn_notice_body", {"Letting go of fn {what}. Set \"Press 🌐︎ key to\" to \"Do Nothing\" and the key is yours alone.", "fn 키를 떼면 {what}. \"🌐︎ 키를 눌러 다음 수행\"을 \"동작 안 함\"으로 설정하면 이 키를 Quendrile만 쓰게 됩니다.", "Al soltar fn, {what}. Cambia \"Al pulsar la tecla 🌐︎\" a \"No hacer nada\" y la tecla será solo tuya.", "fn を離すと{what}。\"🌐︎キーを押して\"を\"何もしない\"に設定すると、このキーを Quendrile だけで使えます。", "松开 fn 时{what}。将\"按下 🌐︎ 键时\"设为\"不执行任何操作\"，这个键就只归你使用。"}, {"Letting go of this key {what}. Free it in your desktop’s keyboard shortcuts, or pick a different shortcut below.", "이 키를 떼면 {what}. 데스크톱의 키보드 단축키 설정에서 이 키를 비우거나 아래에서 다른 단축키를 고르세요.", "Al soltar esta tecla, {what}. Libérala en los atajos de teclado de tu escritorio o elige otro atajo abajo.", "このキーを離すと{what}。デスクトップのキーボードショートカット設定でこのキーを空けるか、下から別のショートカットを選んでください。", "松开这个键时{what}。请在桌面环境的键盘快捷键设置中释放这个键，或在下方另选一个快捷键。"}},
    {"home_fn_notice_action", {"Open Keyboard settings", "키보드 설정 열기", "Abrir los ajustes de Teclado", "キーボード設定を開く", "打开键盘设置"}},
    {"home_fn_claim_input_source", {"switches your input language", "입력 언어가 바뀝니다", "cambia tu idioma de entrada", "入力言語が切り替わります", "会切换输入语言"}},
    {"home_fn_claim_emoji", {"opens the emoji viewer", "이모지 뷰어가 열립니다", "se abre el visor de emojis", "絵文字ビューアが開きます", "会打开表情符号检视器"}},
    {"home_fn_claim_dictation", {"starts the built-in dictation", "내장 받아쓰기가 시작됩니다", "se inicia el dictado integrado", "内蔵の音声入力が始まります", "会启动系统自带的听写"}},
    {"home_fn_claim_other", {"is already in use", "이미 다른 기능이 실행됩니다", "ya tiene otro uso", "すでに別の機能が割り当てられています", "已被其他功能占用"}},
}};
// clang-format on

}  // namespace

// The span refers to the constant array itself, so nothing is copied and it stays valid for the
// whole run. The rows come unfiltered, with all languages and both wordings. Row order is the
// answer order, so moving a row moves its text in the answer. The array's size is fixed at 20: a
// further row needs a larger number, and removing one without lowering the number leaves an empty
// row at the end.
std::span<const Row> home_rows() { return kHome; }

// Callers that name no platform get the macOS wording, so "home_fn_notice_title" reads "macOS also
// uses fn" in English, where Linux has "Your desktop also uses this key". The call picks the
// two-argument overload, which the header has already declared.
CopyTable home_copy(Locale locale) { return home_copy(locale, Platform::macos); }
CopyTable home_copy(Locale locale, Platform platform) {
  // Passes the whole table on together with the locale and platform, so no text is chosen in this
  // function. The "{what}" marker is not filled in here either: the claim texts are separate rows
  // written to fit it, without a capital or a full stop in English. "Letting go of fn {what}."
  // with the emoji claim becomes "Letting go of fn opens the emoji viewer.", and a changed claim
  // must still fit both the macOS and the Linux sentence.
  return column(home_rows(), locale, platform);
}

}  // namespace quendrile::copy
