/*
 * Holds the translated texts for the app shell, the dictation keyboard's messages and its key
 * labels, and exposes each table as a span of rows. A row is a key and five texts in locale index
 * order: English, Korean, Spanish, Japanese, Chinese. Some rows add a second set of five with
 * wording for other platforms, as followup_open_mail does because "Mail" names a particular app.
 * Names in braces, such as {count} and {title}, are placeholders that must survive translation
 * unchanged. The row count is part of each array's type: a surplus row does not compile, while too
 * high a count leaves blank rows at the end.
 */
#include <array>

#include "core/copy/shell.h"

namespace quendrile::copy {
namespace {

// clang-format off
constexpr std::array<Row, 21> kShell = {{
    {"nav_home", {"Home", "홈", "Inicio", "ホーム", "首页"}},
    {"nav_library", {"Library", "라이브러리", "Biblioteca", "ライブラリ", "资料库"}},
    {"nav_words", {"Words", "단어", "Palabras", "単語", "词汇"}},
    {"lib_meetings", {"Meetings", "회의", "Reuniones", "ミーティング", "会议"}},
    {"lib_notes", {"Notes", "노트", "Notas", "メモ", "笔记"}},
    {"lib_todos", {"To-dos", "할 일", "Tareas", "ToDo", "待办事项"}},
    {"advanced", {"Advanced", "고급", "Avanzado", "詳細設定", "高级"}},
    {"todos_open", {"{count} open", "남은 할 일 {count}개", "{count} pendientes", "未完了 {count} 件", "{count} 项未完成"}},
    {"todos_empty", {"No to-dos", "할 일 없음", "No hay tareas", "ToDo はありません", "没有待办事项"}},
    {"todo_done", {"Done", "완료", "Hecho", "完了", "已完成"}},
    {"followup_title", {"Follow-up", "후속 메일", "Seguimiento", "フォローアップ", "跟进"}},
    {"followup_draft", {"Draft", "초안", "Borrador", "下書き", "草稿"}},
    {"followup_to", {"To", "받는 사람", "Para", "宛先", "收件人"}},
    {"followup_subject", {"Subject", "제목", "Asunto", "件名", "主题"}},
    {"followup_subject_value", {"{title} · decisions and to-dos", "{title} · 결정 사항 및 할 일", "{title} · decisiones y tareas", "{title} · 決定事項と ToDo", "{title} · 决定事项和待办事项"}},
    {"followup_greeting", {"Hi all,", "안녕하세요.", "Hola a todos:", "皆様", "大家好："}},
    {"followup_open_mail", {"Open in Mail", "Mail에서 열기", "Abrir en Mail", "メールで開く", "在“邮件”中打开"}, {"Open in your mail app", "메일 앱에서 열기", "Abrir en tu app de correo", "メールアプリで開く", "在邮件应用中打开"}},
    {"summary_consent_setting", {"Meeting summary consent", "회의 요약 동의", "Consentimiento para resúmenes de reuniones", "会議の要約への同意", "会议摘要同意"}},
    {"lexicon_sync", {"Dictionary and snippet sync", "사전 및 스니펫 동기화", "Sincronización del diccionario y los fragmentos", "辞書とスニペットの同期", "词典和片段同步"}},
    {"lexicon_sync_body", {"Your dictionary and snippets are saved to your account and kept the same on your signed-in devices", "사전과 스니펫이 계정에 저장되어 로그인한 모든 기기에서 똑같이 유지됩니다", "Tu diccionario y tus fragmentos se guardan en tu cuenta y se mantienen iguales en todos los dispositivos en los que hayas iniciado sesión", "辞書とスニペットはアカウントに保存され、サインインしているすべてのデバイスで同じ内容に保たれます", "你的词典和片段会保存到你的账户，并在所有已登录的设备上保持一致"}},
    {"lexicon_sync_on", {"Turn on", "켜기", "Activar", "オンにする", "开启"}},
}};

// Messages for the keyboard, under keys starting with "qd.". Only qd.hardware has a second set of
// texts, since the key it names is Option on one platform and Alt on another. qd.secure and
// qd.secureField are separate keys with the same wording, so a change to one normally belongs in
// both. The two-minute limit in qd.insertedTruncated is written into the sentence, not filled in,
// so a different limit means editing all five texts. The qd.diag texts begin in lower case in
// English, unlike the other messages in this table.
constexpr std::array<Row, 28> kKeyboard = {{
    {"qd.ready", {"Tap to speak", "탭하여 말하기", "Toca para hablar", "タップして話す", "轻点说话"}},
    {"qd.listening", {"Listening", "듣는 중", "Escuchando", "聞き取り中", "正在聆听"}},
    {"qd.working", {"Working", "처리 중", "Procesando", "処理中", "正在处理"}},
    {"qd.inserted", {"Inserted", "입력됨", "Insertado", "入力しました", "已输入"}},
    {"qd.stop", {"Tap again to stop", "다시 탭하면 멈춥니다", "Toca de nuevo para detener", "もう一度タップして停止", "再次轻点即可停止"}},
    {"qd.hardware", {"Right Option on a hardware keyboard", "하드웨어 키보드에서는 오른쪽 Option 키", "Opción derecha en un teclado físico", "ハードウェアキーボードでは右 Option キー", "实体键盘上按右 Option 键"}, {"Right Alt on a hardware keyboard", "하드웨어 키보드에서는 오른쪽 Alt 키", "Alt derecha en un teclado físico", "ハードウェアキーボードでは右 Alt キー", "实体键盘上按右 Alt 键"}},
    {"qd.secure", {"Not in a password field", "암호 필드에서는 사용할 수 없음", "No en un campo de contraseña", "パスワード欄では使えません", "密码栏中不可用"}},
    {"qd.secureField", {"Not in a password field", "암호 필드에서는 사용할 수 없음", "No en un campo de contraseña", "パスワード欄では使えません", "密码栏中不可用"}},
    {"qd.failed", {"That did not go through", "처리하지 못했습니다", "No se ha podido completar", "うまくいきませんでした", "未能完成"}},
    {"qd.cloudDegraded", {"Typed with the on-device engine this time", "이번에는 기기 내 엔진으로 입력했습니다", "Esta vez se ha escrito con el motor del dispositivo", "今回はデバイス上のエンジンで入力しました", "这次使用设备端引擎输入"}},
    {"qd.tookTooLong", {"That took too long. Try once more", "시간이 너무 오래 걸렸습니다. 한 번 더 시도하세요", "Ha tardado demasiado. Inténtalo otra vez", "時間がかかりすぎました。もう一度お試しください", "用时过长。请再试一次"}},
    {"qd.needsApp", {"Tap to open Quendrile", "탭하여 Quendrile 열기", "Toca para abrir Quendrile", "タップして Quendrile を開く", "轻点打开 Quendrile"}},
    {"qd.needsAppHint", {"iOS only lets recording start from the app", "iOS에서는 앱에서만 녹음을 시작할 수 있습니다", "iOS solo permite empezar a grabar desde la app", "iOS では録音をアプリからしか開始できません", "iOS 仅允许从 App 内开始录音"}},
    {"qd.needsFullAccess", {"Quendrile needs Full Access", "Quendrile에 전체 접근 권한이 필요합니다", "Quendrile necesita acceso total", "Quendrile にはフルアクセスが必要です", "Quendrile 需要完全访问权限"}},
    {"qd.needsFullAccessHint", {"Settings › General › Keyboard › Keyboards › Quendrile", "설정 › 일반 › 키보드 › 키보드 › Quendrile", "Ajustes › General › Teclado › Teclados › Quendrile", "設定 › 一般 › キーボード › キーボード › Quendrile", "设置 › 通用 › 键盘 › 键盘 › Quendrile"}},
    {"qd.nextKeyboard", {"Next keyboard", "다음 키보드", "Siguiente teclado", "次のキーボード", "下一个键盘"}},
    {"qd.emptyUtterance", {"Didn't catch any words. Try again", "아무 말도 인식하지 못했습니다. 다시 시도하세요", "No se ha entendido ninguna palabra. Inténtalo de nuevo", "言葉を聞き取れませんでした。もう一度お試しください", "没有听到任何内容。请再试一次"}},
    {"qd.insertedTruncated", {"Inserted (cut at the 2-minute limit)", "입력됨 (2분 제한에서 잘림)", "Insertado (cortado en el límite de 2 minutos)", "入力しました（2 分の上限で切れています）", "已输入（在 2 分钟上限处截断）"}},
    {"qd.diagAppGroup", {"shared storage is unavailable", "공유 저장소를 사용할 수 없음", "el almacenamiento compartido no está disponible", "共有ストレージを利用できません", "共享存储不可用"}},
    {"qd.diagFullAccess", {"needs Full Access", "전체 접근 권한 필요", "necesita acceso total", "フルアクセスが必要です", "需要完全访问权限"}},
    {"qd.diagNeverStarted", {"app has never started a session", "앱에서 세션을 시작한 적이 없음", "la app nunca ha iniciado una sesión", "アプリでまだセッションを開始していません", "App 从未开始过会话"}},
    {"qd.diagExpired", {"session expired, open the app", "세션이 만료됨, 앱을 여세요", "la sesión ha caducado, abre la app", "セッションの期限が切れました。アプリを開いてください", "会话已过期，请打开 App"}},
    {"qd.diagNotAnswering", {"app is not answering, tap to open it", "앱이 응답하지 않음, 탭하여 여세요", "la app no responde, toca para abrirla", "アプリが応答しません。タップして開いてください", "App 没有响应，轻点即可打开"}},
    {"qd.refusedRecording", {"Not available while recording", "녹음 중에는 사용할 수 없음", "No disponible mientras se graba", "録音中は使用できません", "录音时不可用"}},
    {"qd.modelPending", {"Speech model is getting ready", "음성 모델을 준비하는 중", "El modelo de voz se está preparando", "音声モデルを準備しています", "语音模型正在准备中"}},
    {"qd.undo", {"Undo", "실행 취소", "Deshacer", "取り消す", "撤销"}},
    {"qd.mode", {"Dictation mode", "받아쓰기 모드", "Modo de dictado", "音声入力モード", "听写模式"}},
    {"qd.dictationLanguage", {"Dictation language", "받아쓰기 언어", "Idioma de dictado", "音声入力の言語", "听写语言"}},
}};

// Labels for single keys and choices on the keyboard, under keys starting with "qdk.". The plain
// qdk.return label has variants for particular actions, such as qdk.return.search and
// qdk.return.send. Names of layouts and languages repeat the same word in all five columns on
// purpose: "한국어" reads the same under an English or a Spanish interface. Only qdk.lang.auto is
// translated among the language choices. The two qdk.mode names also stay in English everywhere,
// so they should not be mistaken for untranslated rows. No row here has a second set of texts.
constexpr std::array<Row, 34> kKeyLabels = {{
    {"qdk.shift", {"Shift", "Shift", "Mayús", "シフト", "Shift"}},
    {"qdk.capsLock", {"Caps Lock", "대문자 고정", "Bloq Mayús", "Caps Lock", "大写锁定"}},
    {"qdk.delete", {"Delete", "삭제", "Borrar", "削除", "删除"}},
    {"qdk.space", {"space", "스페이스", "espacio", "空白", "空格"}},
    {"qdk.return", {"return", "리턴", "intro", "改行", "换行"}},
    {"qdk.return.go", {"Go", "이동", "Ir", "開く", "前往"}},
    {"qdk.return.search", {"Search", "검색", "Buscar", "検索", "搜索"}},
    {"qdk.return.join", {"Join", "연결", "Conectarse", "接続", "加入"}},
    {"qdk.return.next", {"Next", "다음", "Siguiente", "次へ", "下一项"}},
    {"qdk.return.route", {"Route", "경로", "Ruta", "経路", "路线"}},
    {"qdk.return.send", {"Send", "보내기", "Enviar", "送信", "发送"}},
    {"qdk.return.done", {"Done", "완료", "OK", "完了", "完成"}},
    {"qdk.return.emergency", {"Emergency call", "긴급 전화", "Llamada de emergencia", "緊急電話", "紧急呼叫"}},
    {"qdk.return.continue", {"Continue", "계속", "Continuar", "続ける", "继续"}},
    {"qdk.numbers", {"Numbers", "숫자", "Números", "数字", "数字"}},
    {"qdk.symbols", {"Symbols", "기호", "Símbolos", "記号", "符号"}},
    {"qdk.letters", {"Letters", "문자", "Letras", "文字", "字母"}},
    {"qdk.language", {"Switch layout", "자판 전환", "Cambiar distribución", "配列を切り替え", "切换布局"}},
    {"qdk.dismiss", {"Hide keyboard", "키보드 가리기", "Ocultar teclado", "キーボードを閉じる", "隐藏键盘"}},
    {"qdk.dictate", {"Dictate", "받아쓰기", "Dictar", "音声入力", "听写"}},
    {"qdk.cancel", {"Cancel dictation", "받아쓰기 취소", "Cancelar dictado", "音声入力をキャンセル", "取消听写"}},
    {"qdk.setupNeeded", {"Setup needed", "설정 필요", "Configuración necesaria", "設定が必要です", "需要设置"}},
    {"qdk.alternates", {"More characters", "다른 문자", "Más caracteres", "ほかの文字", "更多字符"}},
    {"qdk.layout.en", {"English", "English", "English", "English", "English"}},
    {"qdk.layout.ko", {"한국어", "한국어", "한국어", "한국어", "한국어"}},
    {"qdk.layout.es", {"Español", "Español", "Español", "Español", "Español"}},
    {"qdk.lang.auto", {"Automatic", "자동", "Automático", "自動", "自动"}},
    {"qdk.lang.en", {"English", "English", "English", "English", "English"}},
    {"qdk.lang.ko", {"한국어", "한국어", "한국어", "한국어", "한국어"}},
    {"qdk.lang.ja", {"日本語", "日本語", "日本語", "日本語", "日本語"}},
    {"qdk.lang.zh", {"中文", "中文", "中文", "中文", "中文"}},
    {"qdk.lang.es", {"Español", "Español", "Español", "Español", "Español"}},
    {"qdk.mode.verbatim", {"Verbatim", "Verbatim", "Verbatim", "Verbatim", "Verbatim"}},
    {"qdk.mode.exactClean", {"Exact Clean", "Exact Clean", "Exact Clean", "Exact Clean", "Exact Clean"}},
}};
// clang-format on

}  // namespace

// The span points into a constexpr array with static storage, so it may be kept for as long as the
// program runs. It exposes whole rows, with every language and both sets of texts; shell_copy is
// the call for a single locale and platform.
std::span<const Row> shell_rows() { return kShell; }
// Gives the rows in table order, each under its full "qd." key. The prefix is part of the key, so
// a lookup for "ready" alone would not match "qd.ready".
std::span<const Row> keyboard_rows() { return kKeyboard; }
// Kept apart from the keyboard messages so that key captions can be fetched without the status
// texts. The two tables use different prefixes, so their keys do not collide even if they are
// merged.
std::span<const Row> keyboard_key_rows() { return kKeyLabels; }

}  // namespace quendrile::copy
