' The Korvane File Manager: a menu-driven file utility, shipped as a worked
' example of a compiled program. Every variable is a global scalar; the one
' number is the main-menu choice.

Start:
CLS
PRINT "                    The Korvane File Manager, Version 1.04"
PRINT
PRINT
PRINT "                                Marek Tollan"
PRINT "                            1427 Birchfield Road"
PRINT "                            Glenhaven, OR 97119"
PRINT "                               (503) 555-0142"
PRINT
PRINT
PRINT "If you find this program useful, a contribution of any size sent to the"
PRINT "address above helps keep it growing."
PRINT
PRINT
PRINT "Questions, suggestions and bug reports are welcome by mail or telephone."
PRINT "Please mention the version number shown above, the version of DOS you"
PRINT "use, and what you were doing when the trouble began."
PRINT
PRINT
PRINT
GOSUB KeyWait

MainMenu:
CLS
LOCATE 1, 35
PRINT "Your options:"
PRINT
PRINT
PRINT "1- Work with CONFIG.SYS file.                            9- Get time/date."
PRINT
PRINT "2- Work with AUTOEXEC.BAT file.                          10-Quit."
PRINT
PRINT "3- Delete files."
PRINT
PRINT "4- Make directory."
PRINT
PRINT "5- Display file contents."
PRINT
PRINT "6- Copy a file."
PRINT
PRINT "7- Get file length."
PRINT
PRINT "8- Move file."
PRINT
PRINT
INPUT "Please press the number of your choice, and then press Enter. ", Choice
ON Choice GOSUB ConfigSys, AutoexecBat, DeleteFiles, MakeDir, ViewFile, CopyFile, FileLength, MoveFile, TimeDate, QuitProgram
GOTO MainMenu

' Placeholders kept in the menu so its numbering stays stable.
FileLength:
RETURN
MoveFile:
RETURN
TimeDate:
RETURN

QuitProgram:
CLS
END

KeyWait:
PRINT
PRINT
PRINT "Press any key to continue. "
KeyWaitLoop:
Pressed$ = INKEY$
IF Pressed$ = "" THEN GOTO KeyWaitLoop
RETURN

' ---- CONFIG.SYS -------------------------------------------------------------
ConfigSys:
CLS
PRINT "                      View or Change Your CONFIG.SYS File"
PRINT
PRINT
PRINT
INPUT "On which drive is your CONFIG.SYS file"; Drive$
Drive$ = Drive$ + "\"
IF Drive$ = "a:\" OR Drive$ = "A:\" THEN LiveFile$ = "a:\config.sys": SavedFile$ = "a:\config.bas"
IF Drive$ = "b:\" OR Drive$ = "B:\" THEN LiveFile$ = "b:\config.sys": SavedFile$ = "b:\config.bas"
IF Drive$ = "c:\" OR Drive$ = "C:\" THEN LiveFile$ = "c:\config.sys": SavedFile$ = "c:\config.bas"
IF Drive$ = "d:\" OR Drive$ = "D:\" THEN LiveFile$ = "d:\config.sys": SavedFile$ = "d:\config.bas"

ConfigMenu:
CLS
PRINT "You have the following options:"
PRINT
PRINT
PRINT "1- Just view the CONFIG.SYS file."
PRINT
PRINT "2- Add lines to the end of your file."
PRINT
PRINT "3- Create a new CONFIG.SYS file."
PRINT
PRINT "4- Return to the Main Options Menu."
PRINT
INPUT "Please press the number corresponding to your choice, and then press Enter. ", ConfigChoice$
IF ConfigChoice$ = "1" THEN CLS: GOSUB ShowFile: GOTO ConfigMenu
IF ConfigChoice$ = "2" THEN CLS: GOSUB AddLines: GOSUB ShowFile: GOTO ConfigMenu
IF ConfigChoice$ = "3" THEN CLS: GOTO ConfigCreate
' Leaving through RETURN keeps the GOSUB stack balanced however often the
' sub-menu is visited; the main menu redraws itself either way.
IF ConfigChoice$ = "4" THEN RETURN
GOTO ConfigMenu

ConfigCreate:
CLS
GOSUB SaveLiveFile
PRINT "Your CONFIG.SYS file has been changed to CONFIG.BAS in order to save it for"
PRINT "future use.  To use it later, it will have to be renamed to something else"
PRINT "(for example, CONFIG.X)."
PRINT
GOSUB KeyWait

ConfigWrite:
CLS
OPEN "O", #1, LiveFile$
PRINT "How many files do you want?"
INPUT "To quit, press Q and Enter. ", AnsFiles$
IF AnsFiles$ = "Q" OR AnsFiles$ = "q" THEN GOTO ConfigRestore
PRINT #1, "files=" + AnsFiles$
INPUT "How many buffers do you want"; AnsBuffers$
PRINT #1, "buffers=" + AnsBuffers$
ConfigDevice:
INPUT "Which device would you like to include (N for none)"; AnsDevice$
IF AnsDevice$ = "N" OR AnsDevice$ = "n" THEN GOTO ConfigBreak
PRINT #1, "devices=" + AnsDevice$
INPUT "Would you like to include more devices"; AnsMore$
IF AnsMore$ = "Y" OR AnsMore$ = "y" THEN GOTO ConfigDevice
ConfigBreak:
INPUT "Do you want Break on or off (if not sure, type OFF)"; AnsBreak$
IF AnsBreak$ = "ON" OR AnsBreak$ = "on" THEN PRINT #1, "break=on"
CLOSE #1
GOSUB ShowFile
PRINT "If this is not O.K. AND you want to go back and change the file, press C and"
PRINT "then press Enter."
PRINT "To restore your original CONFIG.SYS file, press R and Enter."
INPUT "If you're happy with it as is, type OK and Enter. ", ConfigOK$
ConfigJudge:
IF ConfigOK$ = "C" OR ConfigOK$ = "c" THEN GOTO ConfigWrite
IF ConfigOK$ = "R" OR ConfigOK$ = "r" THEN GOTO ConfigRestore
IF ConfigOK$ = "OK" OR ConfigOK$ = "ok" THEN GOTO ConfigMenu
INPUT "You must choose between C, R, or OK. ", ConfigOK$
GOTO ConfigJudge

ConfigRestore:
CLS
GOSUB RestoreLiveFile
PRINT "Your original CONFIG.SYS file has been restored."
GOSUB KeyWait
GOTO ConfigMenu

' ---- AUTOEXEC.BAT -----------------------------------------------------------
AutoexecBat:
CLS
PRINT "                     View or Change Your AUTOEXEC.BAT File"
PRINT
PRINT
PRINT
INPUT "On which drive is your AUTOEXEC.BAT file"; Drive$
Drive$ = Drive$ + "\"
IF Drive$ = "a:\" OR Drive$ = "A:\" THEN LiveFile$ = "a:\autoexec.bat": SavedFile$ = "a:\autoexec.bas"
IF Drive$ = "b:\" THEN LiveFile$ = "b:\autoexec.bat": SavedFile$ = "b:\autoexec.bas"
IF Drive$ = "B:\" THEN LiveFile$ = "b:\autoexec.bat": SavedFile$ = "B:\autoexec.bas"
IF Drive$ = "c:\" OR Drive$ = "C:\" THEN LiveFile$ = "c:\autoexec.bat": SavedFile$ = "c:\autoexec.bas"
IF Drive$ = "d:\" OR Drive$ = "D:\" THEN LiveFile$ = "d:\autoexec.bat": SavedFile$ = "d:\autoexec.bas"
IF Drive$ = "e:\" OR Drive$ = "E:\" THEN LiveFile$ = "e:\autoexec.bat": SavedFile$ = "e:\autoexec.bas"

AutoMenu:
CLS
PRINT "You have the following options:"
PRINT
PRINT
PRINT "1- Just view the AUTOEXEC.BAT file."
PRINT
PRINT "2- Add lines to the end of your file."
PRINT
PRINT "3- Create a new AUTOEXEC.BAT file."
PRINT
PRINT "4- Return to the Main Options Menu."
PRINT
INPUT "Please press the number corresponding to your choice, and then press Enter. ", AutoChoice$
IF AutoChoice$ = "1" THEN CLS: GOSUB ShowFile: GOTO AutoMenu
IF AutoChoice$ = "2" THEN CLS: GOSUB AddLines: GOSUB ShowFile: GOTO AutoMenu
IF AutoChoice$ = "3" THEN CLS: GOTO AutoCreate
IF AutoChoice$ = "4" THEN CLS: RETURN
GOTO AutoMenu

AutoCreate:
CLS
GOSUB SaveLiveFile
PRINT "Your AUTOEXEC.BAT file has been changed to AUTOEXEC.BAS in order to"
PRINT "save it for later use.  To use it later, you will have to"
PRINT "rename it AUTOEXEC.BAT after renaming the current AUTOEXEC.BAT to"
PRINT "something else (for example, AUTOEXEC.X)."
PRINT
GOSUB KeyWait

AutoWrite:
CLS
OPEN "O", #1, LiveFile$
PRINT "Please type the first line you want, then press Enter (Q to quit)."
INPUT "> ", FirstLine$
IF FirstLine$ = "Q" OR FirstLine$ = "q" THEN GOTO AutoRestore
PRINT #1, FirstLine$
AutoNext:
PRINT "Please type your next line, followed by Enter (Q to quit)."
INPUT "> ", NextLine$
IF NextLine$ = "Q" OR NextLine$ = "q" THEN GOTO AutoDone
PRINT #1, NextLine$
GOTO AutoNext
AutoDone:
CLOSE #1
CLS
GOSUB ShowFile
PRINT "If this is not O.K. AND you want to change it, press C and then Enter."
PRINT "To restore your original AUTOEXEC.BAT, press R and then Enter."
INPUT "If you're happy with it as is, type OK and Enter. ", AutoOK$
AutoJudge:
IF AutoOK$ = "C" OR AutoOK$ = "c" THEN GOTO AutoWrite
IF AutoOK$ = "R" OR AutoOK$ = "r" THEN GOTO AutoRestore
IF AutoOK$ = "OK" OR AutoOK$ = "ok" OR AutoOK$ = "oK" OR AutoOK$ = "Ok" THEN GOTO AutoMenu
INPUT "You must choose C, R, or OK. ", AutoOK$
GOTO AutoJudge

AutoRestore:
CLS
GOSUB RestoreLiveFile
PRINT "Your original AUTOEXEC.BAT file has been restored."
GOSUB KeyWait
GOTO AutoMenu

' ---- pieces shared by both system files -------------------------------------
ShowFile:
CLOSE
CLS
PRINT "Here is your file:"
PRINT
PRINT
OPEN "I", #1, LiveFile$
ShowFileLoop:
IF EOF(1) THEN GOTO ShowFileDone
LINE INPUT #1, FileLine$
PRINT FileLine$
GOTO ShowFileLoop
ShowFileDone:
CLOSE #1
GOSUB KeyWait
RETURN

AddLines:
CLOSE
OPEN "A", #1, LiveFile$
AddLinesLoop:
PRINT
INPUT "Line to add (Q to quit)"; AddLine$
IF AddLine$ = "Q" OR AddLine$ = "q" THEN CLOSE #1: RETURN
PRINT #1, AddLine$
GOTO AddLinesLoop

' The old file survives as the saved copy before the live one goes.
SaveLiveFile:
OPEN "I", #1, LiveFile$
OPEN "O", #2, SavedFile$
GOSUB CopyLines
CLOSE #1
CLOSE #2
KILL LiveFile$
RETURN

RestoreLiveFile:
CLOSE
KILL LiveFile$
OPEN "I", #1, SavedFile$
OPEN "O", #2, LiveFile$
GOSUB CopyLines
CLOSE
RETURN

CopyLines:
IF EOF(1) THEN RETURN
LINE INPUT #1, FileLine$
PRINT #2, FileLine$
GOTO CopyLines

' ---- delete files -----------------------------------------------------------
DeleteFiles:
CLS
PRINT "                                 Delete Files"
PRINT
PRINT
PRINT "Before going any further you should be aware that, once a file has"
PRINT "been deleted, it is very difficult to retrieve it.  From this program,"
PRINT "it is impossible; there is no undelete option available."
PRINT
INPUT "Press Enter to continue, or Q and Enter to quit. ", Another$
IF Another$ = "Q" OR Another$ = "q" THEN RETURN
DeleteAsk:
CLS
INPUT "File to delete (include drive and path)"; DeleteName$
PRINT "All the data in " + UCASE$(DeleteName$) + " will be destroyed."
INPUT "Press Enter to continue or Q and Enter to quit. ", Another$
IF Another$ = "Q" OR Another$ = "q" THEN RETURN
KILL DeleteName$
PRINT UCASE$(DeleteName$) + " has been deleted."
DeleteAgain:
INPUT "Delete another"; Another$
IF Another$ = "Y" OR Another$ = "y" THEN GOTO DeleteAsk
IF Another$ = "N" OR Another$ = "n" THEN PRINT: RETURN
CLS
GOTO DeleteAgain

' ---- make a directory -------------------------------------------------------
MakeDir:
CLS
PRINT "                               Make a Directory"
PRINT
PRINT
MakeDirAsk:
INPUT "Which drive (Q to quit)"; Drive$
IF Drive$ = "Q" OR Drive$ = "q" THEN RETURN
INPUT "Directory name (include path)"; DirName$
DirName$ = Drive$ + "\" + DirName$
MKDIR DirName$
PRINT "You have created directory: " + UCASE$(DirName$)
INPUT "Would you like to make another directory"; Another$
IF Another$ = "Y" OR Another$ = "y" THEN PRINT: PRINT: GOTO MakeDirAsk
RETURN

' ---- view a file ------------------------------------------------------------
ViewFile:
CLS
PRINT "                              View File Contents"
PRINT
PRINT
PRINT "Which file (include drive and path)?"
INPUT "Press Q and Enter to quit. ", ViewName$
IF ViewName$ = "Q" OR ViewName$ = "q" THEN RETURN
CLS
PRINT "To pause, press Ctrl-Num Lock."
PRINT "Special characters used in " + UCASE$(ViewName$)
PRINT "may not print in exactly the same manner as the original."
PRINT "Also, formatting may not be quite correct."
GOSUB KeyWait
CLS
OPEN "I", #1, ViewName$
ViewLoop:
IF EOF(1) THEN GOTO ViewDone
LINE INPUT #1, FileLine$
PRINT FileLine$
GOTO ViewLoop
ViewDone:
CLOSE #1
INPUT "Do you want to view more files"; Another$
IF Another$ = "Y" OR Another$ = "y" THEN GOTO ViewFile
RETURN

' ---- copy a text file -------------------------------------------------------
CopyFile:
CLS
PRINT "                                Copy Text File"
PRINT
PRINT
PRINT "*****PLEASE NOTE***** .EXE and .COM files will not copy properly.  While"
PRINT "the copy may look complete, programs and other binary files hold bytes"
PRINT "that a line-by-line copy changes or drops, and the copy will not run."
PRINT "Use this option for text files only: batch files, letters, source"
PRINT "listings and the like.  For anything else, use the COPY command of"
PRINT "DOS instead."
GOSUB KeyWait
CopyAsk:
PRINT
PRINT "Text file to copy (include drive and path)?"
INPUT "Press Q and Enter to quit. ", CopySource$
IF CopySource$ = "Q" OR CopySource$ = "q" THEN RETURN
OPEN "I", #1, CopySource$
PRINT "Destination (include drive and path)?"
INPUT "Press Q and Enter to quit. ", CopyDest$
IF CopyDest$ = "Q" OR CopyDest$ = "q" THEN CLOSE #1: RETURN
OPEN "O", #2, CopyDest$
GOSUB CopyLines
CLOSE
PRINT UCASE$(CopySource$) + " has been copied to " + UCASE$(CopyDest$) + "."
INPUT "Copy another"; Another$
IF Another$ = "Y" OR Another$ = "y" THEN GOTO CopyAsk
GOSUB KeyWait
RETURN
