; The setup's and the uninstaller's own texts, in Brazilian Portuguese. NSIS's
; PortugueseBR language gives the rest (buttons, page headers, progress).

LangString WelcomeText ${LANG_PORTUGUESEBR} "O Quillora ${VERSION} será instalado para o seu usuário, sem precisar de permissão de administrador.$\r$\n$\r$\nSe o Quillora já está instalado, ele será atualizado, e os seus dados continuam neste computador.$\r$\n$\r$\nClique em Instalar para continuar."
LangString RuntimeMissing ${LANG_PORTUGUESEBR} "O Quillora precisa do Microsoft Edge WebView2 Runtime para abrir, e ele não foi encontrado neste computador.$\r$\n$\r$\nDeseja abrir a página de download da Microsoft? A instalação do Quillora continua em seguida; depois de instalar o WebView2 Runtime, abra o Quillora."
LangString MachineInstallPresent ${LANG_PORTUGUESEBR} "O Quillora já está instalado neste computador para todos os usuários, pelo instalador do departamento de TI.$\r$\n$\r$\nInstalar também só para o seu usuário deixaria duas cópias do Quillora, com dois atalhos, e por isso esta instalação foi cancelada sem alterar nada. Para atualizar o Quillora, fale com o departamento de TI."
LangString ProgramRunning ${LANG_PORTUGUESEBR} "O Quillora está aberto. Para continuar, ele precisa ser fechado.$\r$\n$\r$\nClique em OK para fechar o Quillora agora, ou em Cancelar para sair sem alterar nada."
LangString ProgramStillRunning ${LANG_PORTUGUESEBR} "O Quillora ainda está aberto. Feche todas as janelas do Quillora e clique em Repetir, ou em Cancelar para sair sem alterar nada."
LangString CopyFailed ${LANG_PORTUGUESEBR} "Não foi possível gravar os arquivos do Quillora em $INSTDIR. Nada foi alterado."
LangString ShortcutDescription ${LANG_PORTUGUESEBR} "Abrir o Quillora"
LangString FinishRun ${LANG_PORTUGUESEBR} "Abrir o Quillora"
LangString UninstallTitle ${LANG_PORTUGUESEBR} "Desinstalar o Quillora"
LangString UninstallSubtitle ${LANG_PORTUGUESEBR} "Remover o Quillora deste computador."
LangString UninstallWhat ${LANG_PORTUGUESEBR} "Serão removidos o programa, o atalho do menu Iniciar e a entrada em Aplicativos instalados.$\r$\n$\r$\nSeus dados do Quillora (a sessão, as configurações e a posição da janela) ficam neste computador, para quando você instalar o Quillora de novo, a não ser que você marque a caixa abaixo."
LangString UninstallRemoveData ${LANG_PORTUGUESEBR} "Remover também os meus dados do Quillora deste computador"
