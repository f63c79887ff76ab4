# Writes the texts of the Windows release: README_TXT from README_SOURCE
# (packaging/windows/README.txt, written for Windows users), and LICENSE_TXT, the
# licence; both with CR LF line ends, as Notepad and every Windows tool read them.
file(READ ${README_SOURCE} readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${README_TXT} "${readme}")
file(READ ${LICENSE} licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${LICENSE_TXT} "${licence}")
