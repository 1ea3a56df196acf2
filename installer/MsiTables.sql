-- What wixl cannot write, added by build-msi.sh after wixl, one statement per
-- line: the components' conditions and the package's custom actions.
--
-- The 64-bit hook library and companion of the x86 package are installed on
-- 64-bit Windows only (no such component in the x64 package, which installs on
-- 64-bit Windows only anyway).
UPDATE `Component` SET `Condition` = 'VersionNT64' WHERE `Component` = 'HookInstaller64' OR `Component` = 'HookLibrary64'
--
-- The custom actions are TidewellSetup.exe from the Binary table (type 2).
-- Type flags: +64 the result is ignored, +1024 deferred (runs in the
-- installation script, elevated), +2048 not impersonated.
-- A folder is passed as "[INSTALLDIR]." so its closing backslash cannot
-- escape the quote.
--
-- InstallValidate is 1400, RemoveExistingProducts 1401 (the old version goes
-- before the new one is installed), RemoveFiles 3500, InstallFiles 4000,
-- InstallFinalize 6600.
--
-- A running Tidewell is asked to exit ($0526) before its files go, whether
-- the package is removed or replaced.
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('StopTidewell', 66, 'TidewellSetup', '/stop "[INSTALLDIR]."')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('StopTidewell', 'REMOVE~="ALL" OR WIX_UPGRADE_DETECTED', 1390)
-- The user's own rules live in Dovozoza.do beside the program: an upgrade
-- keeps the old file aside before the old version goes and carries them into
-- the new file once it is installed.
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SaveUserRules', 2, 'TidewellSetup', '/saverules "[INSTALLDIR]." "[TempFolder]Tidewell-user-rules.do"')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('SaveUserRules', 'WIX_UPGRADE_DETECTED AND NOT (REMOVE~="ALL")', 1395)
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('MergeUserRules', 3138, 'TidewellSetup', '/mergerules "[INSTALLDIR]." "[TempFolder]Tidewell-user-rules.do"')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('MergeUserRules', 'WIX_UPGRADE_DETECTED AND NOT (REMOVE~="ALL")', 4010)
-- The logon task goes with the program, but not when a newer version replaces it.
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('RemoveLogonTask', 3138, 'TidewellSetup', '/removetask "[INSTALLDIR]."')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RemoveLogonTask', 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE', 3510)
-- Hooked programs unload the hook installers some time after Tidewell's
-- hooks are gone, which may be after the files were to be removed: the
-- package's hook files still there are removed once they are let go (or at
-- the next restart), and the folder with them.
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('ReleaseFolder', 3138, 'TidewellSetup', '/release "[INSTALLDIR]."')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('ReleaseFolder', 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE', 3520)
-- REMOVEUSERDATA=1: the uninstalling user's %APPDATA%\Tidewell goes too, once the uninstall is done.
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('RemoveUserData', 66, 'TidewellSetup', '/removeuserdata')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RemoveUserData', 'REMOVE~="ALL" AND REMOVEUSERDATA="1" AND NOT UPGRADINGPRODUCTCODE', 6610)
-- Programs and Features shows where the program is (type 51: set a property).
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('SetInstallLocation', '', 1010)
