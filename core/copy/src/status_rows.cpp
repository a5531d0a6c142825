/*
 * Holds the translated texts for live dictation status, the menus, and notices and setup steps,
 * and serves each table either as raw rows or narrowed to one locale and platform. Five texts per
 * row follow the locale index: English, Korean, Spanish, Japanese, Chinese. A second set of five
 * replaces wording that is wrong on other platforms: app_changed swaps ⌘V for Ctrl+V, and the
 * hotkey rows explain X11 sessions and key conflicts instead of macOS permissions. For
 * open_settings the second set changes the meaning, from "Open settings" to "Check again", so
 * whatever acts on that key must follow the set that is shown.
 */
#include <array>

#include "core/copy/status.h"

namespace quendrile::copy {
namespace {

// clang-format off
constexpr std::array<Row, 45> kLive = {{
    {"cancel_confirm", {"Press Esc again to cancel", "취소하려면 Esc를 한 번 더 누르세요", "Pulsa Esc otra vez para cancelar", "もう一度 Esc を押すとキャンセルします", "再按一次 Esc 即可取消"}},
    {"no_speech", {"No speech detected", "음성이 감지되지 않음", "No se ha detectado voz", "音声が検出されませんでした", "未检测到语音"}},
    {"cancelled", {"Cancelled", "취소됨", "Cancelado", "キャンセルしました", "已取消"}},
    {"ready", {"Ready", "준비됨", "Listo", "準備完了", "就绪"}},
    {"listening", {"Listening", "듣는 중", "Escuchando", "聞き取り中", "正在聆听"}},
    {"working", {"Working", "처리 중", "Procesando", "処理中", "正在处理"}},
    {"busy", {"Still working on your last dictation — press again in a moment", "마지막 받아쓰기를 아직 처리하고 있습니다 — 잠시 후 다시 누르세요", "Aún se está procesando tu último dictado: vuelve a pulsar en un momento", "前回の音声入力をまだ処理しています — 少ししてからもう一度押してください", "仍在处理你上一次的听写——请稍后再按"}},
    {"inserted", {"Inserted", "입력됨", "Insertado", "入力しました", "已输入"}},
    {"copied", {"Copied — paste it where you want it", "복사됨 — 원하는 곳에 붙여 넣으세요", "Copiado: pégalo donde quieras", "コピーしました — 必要な場所にペーストしてください", "已复制——粘贴到需要的位置即可"}},
    {"app_changed", {"You switched apps — copied instead, ⌘V to paste", "앱이 바뀌어 대신 복사했습니다 — ⌘V로 붙여 넣으세요", "Has cambiado de app: se ha copiado en su lugar, pulsa ⌘V para pegar", "アプリが切り替わったためコピーしました — ⌘V でペースト", "你切换了 App——已改为复制，按 ⌘V 粘贴"}, {"You switched apps — copied instead, Ctrl+V to paste", "앱이 바뀌어 대신 복사했습니다 — Ctrl+V로 붙여 넣으세요", "Has cambiado de app: se ha copiado en su lugar, pulsa Ctrl+V para pegar", "アプリが切り替わったためコピーしました — Ctrl+V でペースト", "你切换了 App——已改为复制，按 Ctrl+V 粘贴"}},
    {"insert_failed", {"Could not insert", "입력하지 못함", "No se ha podido insertar", "入力できませんでした", "无法输入"}},
    {"finished_unknown", {"Finished — check the text landed", "완료 — 텍스트가 제대로 들어갔는지 확인하세요", "Terminado: comprueba que el texto se ha insertado", "完了 — テキストが入力されたか確認してください", "已完成——请确认文本已输入"}},
    {"secure_field", {"Not in a password field", "암호 필드에서는 사용할 수 없음", "No en un campo de contraseña", "パスワード欄では使えません", "密码栏中不可用"}},
    {"mic_denied", {"Microphone not allowed", "마이크가 허용되지 않음", "Micrófono no permitido", "マイクが許可されていません", "未允许使用麦克风"}},
    {"cannot_type", {"Cannot type into other apps yet", "아직 다른 앱에 입력할 수 없음", "Aún no se puede escribir en otras apps", "まだほかのアプリに入力できません", "暂时无法在其他 App 中输入"}},
    {"failed", {"Something went wrong", "문제가 발생했습니다", "Algo ha fallado", "問題が発生しました", "出了点问题"}},
    {"unfinished", {"Could not understand that — try again", "알아듣지 못했습니다 — 다시 말해 주세요", "No se ha podido entender: inténtalo de nuevo", "聞き取れませんでした — もう一度お試しください", "没能听清——请再说一次"}},
    {"polish_degraded", {"AI polish did not run — your local text was inserted", "AI 다듬기가 실행되지 않았습니다 — 로컬 텍스트를 입력했습니다", "El pulido con IA no se ha aplicado: se ha insertado tu texto local", "AI 整形は実行されませんでした — ローカルのテキストを入力しました", "AI 润色未运行——已输入本地文本"}},
    {"stt_degraded", {"Cloud dictation was unavailable — recognised on your Mac instead", "클라우드 받아쓰기를 사용할 수 없었습니다 — 대신 Mac에서 인식했습니다", "El dictado en la nube no estaba disponible: se ha reconocido en tu Mac", "クラウド音声入力を利用できませんでした — 代わりに Mac 上で認識しました", "云端听写不可用——已改为在你的 Mac 上识别"}, {"Cloud dictation was unavailable — recognised on this computer instead", "클라우드 받아쓰기를 사용할 수 없었습니다 — 대신 이 컴퓨터에서 인식했습니다", "El dictado en la nube no estaba disponible: se ha reconocido en este ordenador", "クラウド音声入力を利用できませんでした — 代わりにこのコンピュータ上で認識しました", "云端听写不可用——已改为在这台电脑上识别"}},
    {"polish_undo", {"Undo AI edit", "AI 편집 되돌리기", "Deshacer edición de IA", "AI の編集を取り消す", "撤销 AI 编辑"}},
    {"polish_undone", {"Back to the local text", "로컬 텍스트로 되돌렸습니다", "Se ha vuelto al texto local", "ローカルのテキストに戻しました", "已恢复为本地文本"}},
    {"cleanup_undone", {"Clean-up undone", "정리를 되돌렸습니다", "Limpieza deshecha", "クリーンアップを取り消しました", "已撤销整理"}},
    {"word_added", {"Added to dictionary", "사전에 추가됨", "Añadido al diccionario", "辞書に追加しました", "已添加到词典"}},
    {"capsule_uncertain", {"Check the text", "텍스트 확인", "Revisa el texto", "テキストを確認", "请检查文本"}},
    {"capsule_secure_field", {"Password field", "암호 필드", "Campo de contraseña", "パスワード欄", "密码栏"}},
    {"capsule_mic_blocked", {"Microphone blocked", "마이크 차단됨", "Micrófono bloqueado", "マイクがブロックされています", "麦克风被阻止"}},
    {"capsule_typing_permission", {"Typing permission", "입력 권한", "Permiso de escritura", "入力の許可", "输入权限"}},
    {"capsule_failed", {"Could not finish", "완료하지 못함", "No se ha podido terminar", "完了できませんでした", "未能完成"}},
    {"capsule_app_changed", {"App changed", "앱 바뀜", "App cambiada", "アプリが変わりました", "App 已切换"}},
    {"capsule_no_speech", {"No speech", "음성 없음", "Sin voz", "音声なし", "无语音"}},
    {"capsule_undone", {"Undone", "되돌림", "Deshecho", "取り消しました", "已撤销"}},
    {"capsule_nothing_to_undo", {"Nothing to undo", "되돌릴 항목 없음", "Nada que deshacer", "取り消す操作はありません", "没有可撤销的操作"}},
    {"capsule_cancel_again", {"again to cancel", "한 번 더 누르면 취소", "otra vez para cancelar", "もう一度押すとキャンセル", "再按一次即可取消"}},
    {"capsule_busy", {"Still working", "아직 처리 중", "Aún procesando", "まだ処理中", "仍在处理"}},
    {"cancel_key_taken", {"{key} is taken by the desktop — change it in Settings", "데스크톱이 {key} 키를 씁니다 — 설정에서 바꾸세요", "El escritorio usa {key}: elige otra en Ajustes", "{key} はデスクトップが使用中 — 設定で変更してください", "{key} 已被桌面占用——请在设置中更换"}},
    {"cap_warning", {"One minute left in this dictation", "받아쓰기 시간이 1분 남았습니다", "Queda un minuto de dictado", "この音声入力の残り時間はあと 1 分です", "本次听写还剩一分钟"}},
    {"cap_reached", {"Stopped at the time limit — what you said was inserted", "시간 제한에 도달해 멈췄습니다 — 말한 내용은 입력되었습니다", "Se ha detenido al llegar al límite de tiempo: lo que dijiste se ha insertado", "制限時間に達したため停止しました — 話した内容は入力済みです", "已达到时间上限而停止——你说的内容已输入"}},
    {"retry_last", {"Try again with the audio we kept", "보관한 오디오로 다시 시도", "Reintentar con el audio guardado", "保存した音声でもう一度試す", "使用保留的音频重试"}},
    {"command_nothing_to_undo", {"Nothing to take back — that only works right after Quendrile has typed something, in the same app.", "되돌릴 내용이 없습니다 — 같은 앱에서 Quendrile로 방금 입력한 내용만 되돌릴 수 있습니다.", "No hay nada que deshacer: solo funciona justo después de que Quendrile haya escrito algo, en la misma app.", "取り消せる内容はありません — この操作は、同じアプリで Quendrile が入力した直後にのみ使えます。", "没有可撤回的内容——只有在 Quendrile 刚在同一个 App 中输入内容后才能使用。"}},
    {"mobile_open_app", {"Open the app to start a session", "앱을 열어 세션을 시작하세요", "Abre la app para iniciar una sesión", "アプリを開いてセッションを開始してください", "打开 App 以开始会话"}},
    {"mobile_switch_keyboard", {"Switch to the Quendrile keyboard", "Quendrile 키보드로 전환하세요", "Cambia al teclado de Quendrile", "Quendrile キーボードに切り替えてください", "切换到 Quendrile 键盘"}},
    {"hotkey_title", {"The shortcut is not registered", "단축키가 등록되지 않았습니다", "El atajo no está registrado", "ショートカットが登録されていません", "快捷键未注册"}},
    {"hotkey_needs_permission", {"Quendrile needs Accessibility permission before the shortcut can work.", "단축키가 작동하려면 Quendrile에 손쉬운 사용 권한이 필요합니다.", "Quendrile necesita el permiso de Accesibilidad para que el atajo funcione.", "ショートカットを使うには、Quendrile にアクセシビリティの許可が必要です。", "Quendrile 需要获得辅助功能权限，快捷键才能生效。"}, {"The shortcut needs an X11 session, and no other app may hold the same keys. Pick a different shortcut, or log in to an X11 session.", "단축키가 작동하려면 X11 세션이어야 하고, 다른 앱이 같은 키를 쓰고 있지 않아야 합니다. 다른 단축키를 고르거나 X11 세션으로 로그인하세요.", "El atajo necesita una sesión X11 y que ninguna otra app use las mismas teclas. Elige otro atajo o inicia una sesión X11.", "ショートカットを使うには X11 セッションが必要で、ほかのアプリが同じキーを使っていないことも条件です。別のショートカットを選ぶか、X11 セッションでログインしてください。", "快捷键需要 X11 会话，且同样的按键不能被其他 App 占用。请另选一个快捷键，或登录 X11 会话。"}},
    {"hotkey_wrong_copy", {"macOS lists Quendrile as allowed, but the permission is attached to a different copy of the app. Remove Quendrile from Accessibility and add it again.", "macOS에는 Quendrile가 허용된 것으로 표시되지만, 권한은 다른 앱 사본에 연결되어 있습니다. 손쉬운 사용에서 Quendrile를 제거한 뒤 다시 추가하세요.", "macOS muestra Quendrile como permitido, pero el permiso está asociado a otra copia de la app. Quita Quendrile de Accesibilidad y vuelve a añadirlo.", "macOS では Quendrile が許可済みと表示されていますが、その許可は別のコピーのアプリに付与されています。アクセシビリティから Quendrile を削除して、もう一度追加してください。", "macOS 显示 Quendrile 已获允许，但该权限关联的是此 App 的另一个副本。请从辅助功能中移除 Quendrile，然后重新添加。"}, {"Another app already holds these keys. Pick a different shortcut, or free the keys in that app.", "다른 앱이 이미 이 키를 쓰고 있습니다. 다른 단축키를 고르거나 그 앱에서 키를 비우세요.", "Otra app ya usa estas teclas. Elige otro atajo o libera las teclas en esa app.", "別のアプリがすでにこのキーを使っています。別のショートカットを選ぶか、そのアプリでキーを空けてください。", "另一个 App 已占用这些按键。请另选一个快捷键，或在该 App 中释放这些按键。"}},
    {"open_settings", {"Open settings", "설정 열기", "Abrir ajustes", "設定を開く", "打开设置"}, {"Check again", "다시 확인", "Volver a comprobar", "もう一度確認", "重新检查"}},
}};

// Texts for the app menu, the tray or menu bar tooltips and the small window for fixing a word.
// {app} stands for the app's name, and its place depends on the language: with "Quendrile" filled
// in, menu_about reads "About Quendrile" in English but "Quendrile 정보" in Korean, so the name
// cannot simply be appended. The language_auto text here is shorter than kAutoDetectLabel and
// independent of it; changing that shared label leaves this row as it is. The processing rows are
// translated, unlike the qdk.mode names on the keyboard. No row has a second set of texts.
constexpr std::array<Row, 26> kMenu = {{
    {"open", {"Open Quendrile", "Quendrile 열기", "Abrir Quendrile", "Quendrile を開く", "打开 Quendrile"}},
    {"paste_last", {"Paste last transcription", "마지막 받아쓰기 붙여넣기", "Pegar la última transcripción", "最後の文字起こしをペースト", "粘贴上一次转写"}},
    {"quit", {"Quit Quendrile", "Quendrile 종료", "Salir de Quendrile", "Quendrile を終了", "退出 Quendrile"}},
    {"language", {"Language", "언어", "Idioma", "言語", "语言"}},
    {"language_auto", {"Detect automatically", "자동 감지", "Detectar automáticamente", "自動検出", "自动检测"}},
    {"processing", {"Processing", "처리 방식", "Procesamiento", "処理方法", "处理方式"}},
    {"processing_verbatim", {"Verbatim", "있는 그대로", "Literal", "そのまま", "逐字"}},
    {"processing_clean", {"Cleaned", "정리됨", "Limpio", "整理済み", "已整理"}},
    {"processing_polish", {"AI polish", "AI 다듬기", "Pulido con IA", "AI 整形", "AI 润色"}},
    {"tip_listening", {"Quendrile — listening", "Quendrile — 듣는 중", "Quendrile — escuchando", "Quendrile — 聞き取り中", "Quendrile——正在聆听"}},
    {"tip_working", {"Quendrile — working", "Quendrile — 처리 중", "Quendrile — procesando", "Quendrile — 処理中", "Quendrile——正在处理"}},
    {"tip_problem", {"Quendrile — needs attention", "Quendrile — 확인 필요", "Quendrile — requiere atención", "Quendrile — 確認が必要です", "Quendrile——需要处理"}},
    {"menu_about", {"About {app}", "{app} 정보", "Acerca de {app}", "{app} について", "关于 {app}"}},
    {"menu_check_updates", {"Check for Updates…", "업데이트 확인…", "Buscar actualizaciones…", "アップデートを確認…", "检查更新…"}},
    {"menu_settings", {"Settings…", "설정…", "Ajustes…", "設定…", "设置…"}},
    {"menu_hide", {"Hide {app}", "{app} 가리기", "Ocultar {app}", "{app} を隠す", "隐藏 {app}"}},
    {"menu_hide_others", {"Hide Others", "기타 가리기", "Ocultar otros", "ほかを隠す", "隐藏其他"}},
    {"menu_undo", {"Undo", "실행 취소", "Deshacer", "取り消す", "撤销"}},
    {"menu_redo", {"Redo", "실행 복귀", "Rehacer", "やり直す", "重做"}},
    {"menu_help", {"{app} Help", "{app} 도움말", "Ayuda de {app}", "{app} ヘルプ", "{app} 帮助"}},
    {"menu_privacy", {"Privacy", "개인정보 보호", "Privacidad", "プライバシー", "隐私"}},
    {"menu_undo_polish", {"Undo clean-up", "정리 되돌리기", "Deshacer limpieza", "クリーンアップを取り消す", "撤销整理"}},
    {"menu_fix_word", {"Fix a word…", "단어 고치기…", "Corregir una palabra…", "単語を修正…", "修正字词…"}},
    {"fix_word_title", {"Fix a word", "단어 고치기", "Corregir una palabra", "単語を修正", "修正字词"}},
    {"fix_word_apply", {"Apply", "적용", "Aplicar", "適用", "应用"}},
    {"fix_word_cancel", {"Cancel", "취소", "Cancelar", "キャンセル", "取消"}},
}};

// Texts for notices, model download and setup steps. Placeholders must be filled by name, not by
// position: with done 2 and total 5, progress reads "2 of 5" in English but "5단계 중 2단계" in Korean,
// which puts the total first. The percent sign belongs to the text, and Spanish sets a space
// before it, so {percent} takes a bare number. model_copy_hint and model_damaged quote the
// model_check label in every language, so renaming that label means editing all three rows. The
// second set of locked_title and locked_body describes a session without X11 instead of a device
// policy.
constexpr std::array<Row, 22> kNotices = {{
    {"failed_title", {"That did not go through", "처리하지 못했습니다", "No se ha podido completar", "うまくいきませんでした", "未能完成"}},
    {"dismiss", {"Dismiss", "닫기", "Descartar", "閉じる", "关闭"}},
    {"downloading", {"Downloading the speech model", "음성 모델을 다운로드하는 중", "Descargando el modelo de voz", "音声モデルをダウンロード中", "正在下载语音模型"}},
    {"downloading_percent", {"Downloading — {percent}%", "다운로드 중 — {percent}%", "Descargando: {percent} %", "ダウンロード中 — {percent}%", "正在下载——{percent}%"}},
    {"download_failed_title", {"The model did not download", "모델을 다운로드하지 못했습니다", "No se ha podido descargar el modelo", "モデルをダウンロードできませんでした", "模型未能下载"}},
    {"locked_title", {"Locked by this device", "이 기기에서 잠김", "Bloqueado por este dispositivo", "このデバイスでロックされています", "已被此设备锁定"}, {"Needs an X11 session", "X11 세션이 필요합니다", "Necesita una sesión X11", "X11 セッションが必要です", "需要 X11 会话"}},
    {"locked_body", {"A policy on this device manages this, so it cannot be changed here.", "이 기기의 정책이 관리하는 항목이라 여기에서 변경할 수 없습니다.", "Una directiva de este dispositivo gestiona esta opción, así que no se puede cambiar aquí.", "この項目はこのデバイスのポリシーで管理されているため、ここでは変更できません。", "此项由此设备上的策略管理，因此无法在这里更改。"}, {"This session does not let Quendrile hear its shortcut or type into other apps. Log out, choose an X11 session at the login screen, and log in again.", "이 세션에서는 Quendrile가 단축키를 듣거나 다른 앱에 입력할 수 없습니다. 로그아웃한 뒤 로그인 화면에서 X11 세션을 고르고 다시 로그인하세요.", "Esta sesión no deja que Quendrile oiga su atajo ni escriba en otras apps. Cierra la sesión, elige una sesión X11 en la pantalla de inicio de sesión y vuelve a entrar.", "このセッションでは、Quendrile はショートカットを受け取ることも、ほかのアプリに入力することもできません。ログアウトし、ログイン画面で X11 セッションを選んでから、もう一度ログインしてください。", "在此会话中，Quendrile 无法接收快捷键，也无法在其他 App 中输入。请注销，在登录界面选择 X11 会话，然后重新登录。"}},
    {"relaunch_title", {"One restart and the shortcut is live", "한 번 다시 시작하면 단축키가 작동합니다", "Reinicia una vez y el atajo funcionará", "一度再起動すればショートカットが使えます", "重新启动一次，快捷键即可生效"}},
    {"relaunch_body", {"macOS only reads this permission when an app starts, so Quendrile has to open again to see it. Nothing is lost — setup carries on where it is.", "macOS는 앱이 시작될 때만 이 권한을 읽기 때문에 Quendrile를 다시 열어야 합니다. 잃는 것은 없습니다 — 설정은 지금 단계에서 이어집니다.", "macOS solo lee este permiso cuando se abre una app, así que Quendrile tiene que volver a abrirse para verlo. No se pierde nada: la configuración continúa donde está.", "macOS はアプリの起動時にしかこの許可を読み込まないため、Quendrile を開き直す必要があります。何も失われません — セットアップは今の場所から続きます。", "macOS 只在 App 启动时读取此权限，因此 Quendrile 需要重新打开才能识别。不会丢失任何内容——设置会从当前步骤继续。"}, {"The shortcut could not be taken while Quendrile was running, so it has to open again. Nothing is lost — setup carries on where it is.", "Quendrile가 실행되는 동안 단축키를 등록하지 못해 다시 열어야 합니다. 잃는 것은 없습니다 — 설정은 지금 단계에서 이어집니다.", "No se ha podido registrar el atajo mientras Quendrile estaba abierto, así que tiene que volver a abrirse. No se pierde nada: la configuración continúa donde está.", "Quendrile の実行中にショートカットを登録できなかったため、開き直す必要があります。何も失われません — セットアップは今の場所から続きます。", "Quendrile 运行期间无法注册快捷键，因此需要重新打开。不会丢失任何内容——设置会从当前步骤继续。"}},
    {"relaunch_action", {"Restart Quendrile", "Quendrile 다시 시작", "Reiniciar Quendrile", "Quendrile を再起動", "重新启动 Quendrile"}},
    {"keyboard_probe_hint", {"Tap here, then switch to the Quendrile keyboard", "여기를 탭한 뒤 Quendrile 키보드로 전환하세요", "Toca aquí y cambia al teclado de Quendrile", "ここをタップしてから、Quendrile キーボードに切り替えてください", "轻点此处，然后切换到 Quendrile 键盘"}},
    {"keyboard_probe_body", {"Hold the globe key to pick Quendrile. This step finishes on its own once the keyboard has appeared.", "지구본 키를 길게 눌러 Quendrile를 선택하세요. 키보드가 나타나면 이 단계는 자동으로 완료됩니다.", "Mantén pulsada la tecla del globo para elegir Quendrile. Este paso termina solo en cuanto aparezca el teclado.", "地球儀キーを長押しして Quendrile を選んでください。キーボードが表示されると、このステップは自動的に完了します。", "按住地球键选择 Quendrile。键盘出现后，此步骤会自动完成。"}},
    {"progress", {"{done} of {total}", "{total}단계 중 {done}단계", "{done} de {total}", "ステップ {done}/{total}", "第 {done} 步，共 {total} 步"}},
    {"status_granted", {"Allowed", "허용됨", "Permitido", "許可済み", "已允许"}, {"Ready", "준비됨", "Listo", "準備完了", "就绪"}},
    {"status_needed", {"Required", "필요", "Obligatorio", "必要", "必需"}},
    {"status_ready", {"Ready", "준비됨", "Listo", "準備完了", "就绪"}},
    {"try_title", {"Say one sentence", "한 문장을 말해 보세요", "Di una frase", "一文を話してみましょう", "说一句话试试"}},
    {"try_start", {"Start", "시작", "Empezar", "開始", "开始"}},
    {"try_skip", {"Skip", "건너뛰기", "Omitir", "スキップ", "跳过"}},
    {"model_check", {"Check again", "다시 확인", "Volver a comprobar", "もう一度確認", "重新检查"}},
    {"model_copy_hint", {"No network? Copy {file} into {folder}, then choose Check again.", "네트워크가 없나요? {file} 파일을 {folder} 폴더에 복사한 뒤 다시 확인을 선택하세요.", "¿Sin red? Copia {file} en {folder} y elige Volver a comprobar.", "ネットワークがない場合は、{file} を {folder} にコピーしてから「もう一度確認」を選んでください。", "没有网络？将 {file} 复制到 {folder}，然后选择“重新检查”。"}},
    {"model_damaged", {"The model file {path} is damaged and cannot be loaded. Put a good copy in its place and choose Check again, or download it again.", "모델 파일 {path}이(가) 손상되어 불러올 수 없습니다. 정상 파일로 바꾼 뒤 다시 확인을 선택하거나 다시 다운로드하세요.", "El archivo del modelo {path} está dañado y no se puede cargar. Pon una copia correcta en su lugar y elige Volver a comprobar, o vuelve a descargarlo.", "モデルファイル {path} は破損しているため読み込めません。正常なファイルに置き換えて「もう一度確認」を選ぶか、もう一度ダウンロードしてください。", "模型文件 {path} 已损坏，无法加载。请换成完好的文件后选择“重新检查”，或重新下载。"}},
}};
// clang-format on

}  // namespace

// Returns complete rows, with all five languages and any second set, for code that needs the keys
// as well as the texts. LiveStatusOut builds both its record and its values from this span. The
// "capsule_" rows are short forms for tight spaces: secure_field says "Not in a password field"
// where capsule_secure_field says "Password field". The two forms are separate rows, so a change
// of meaning in one has to be carried over to the other by hand.
std::span<const Row> live_status_rows() { return kLive; }
// MenuOut takes its record and its texts from these rows, so an edit to a key or to the row order
// reaches that output as well as the menu itself. The span refers to static storage and does not
// go stale.
std::span<const Row> menu_rows() { return kMenu; }
// NoticeOut is built from these rows in the same way. Adding a notice therefore takes a new row
// and a higher count in the array type, with no further list to update in NoticeOut's own
// functions. Any placeholder in the new row should appear in all five languages, and in the second
// set too if the value is needed there.
std::span<const Row> notice_rows() { return kNotices; }

// Assumes macOS when no platform is given. Code that runs elsewhere should use the overload below,
// or its users are told to press ⌘V and to look for macOS permissions.
CopyTable live_status_copy(Locale locale) { return live_status_copy(locale, Platform::macos); }
// The locale picks the column and the platform picks between the two sets of texts. For Spanish,
// index 2, the row "cancelled" yields "Cancelado" on any platform, because it has just one set,
// while "stt_degraded" speaks of "tu Mac" in one set and "este ordenador" in the other.
// Placeholders such as {key} in cancel_key_taken are part of the stored text, so the value still
// has to be put in before display.
CopyTable live_status_copy(Locale locale, Platform platform) {
  return column(kLive, locale, platform);
}
// The macOS default has no effect on the wording at present, since no menu row carries a second
// set of texts. It starts to matter as soon as one row gains such a set, so callers that know
// their platform do better to pass it.
CopyTable menu_copy(Locale locale) { return menu_copy(locale, Platform::macos); }
// Takes a platform although the menu texts do not vary by it yet, which keeps the three tables
// callable in the same way and lets a row gain platform wording without a change to callers.
CopyTable menu_copy(Locale locale, Platform platform) { return column(kMenu, locale, platform); }
// Defaults to macOS, whose notices talk about permissions: relaunch_body explains that macOS reads
// the permission only when an app starts. The other set of that row blames a shortcut that could
// not be registered while the app was running, so the default would give users elsewhere the wrong
// reason.
CopyTable notice_copy(Locale locale) { return notice_copy(locale, Platform::macos); }
// The platform can change what a status appears to say. status_granted is "Allowed" in its first
// set and "Ready" in its second, and that second set is word for word the text of status_ready.
// Code that needs to tell the two states apart must therefore compare keys, not the displayed
// texts.
CopyTable notice_copy(Locale locale, Platform platform) {
  return column(kNotices, locale, platform);
}

}  // namespace quendrile::copy
