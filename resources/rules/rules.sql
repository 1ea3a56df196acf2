-- The shipped rules. Every advertising entry names an invented program of the
-- kind the scanner is for; nothing here may match a file, key or service of
-- Windows or of a well-known legitimate product.

-- ---------------------------------------------------------------- browsers
-- The browsers in common use, so that a shortcut or program of a browser is
-- recognised and shown with its name rather than taken for advertising.
INSERT INTO browsers(exe, title) VALUES
  ('iexplore.exe', 'Internet Explorer'),        -- ships with Windows
  ('msedge.exe', 'Microsoft Edge'),             -- ships with Windows 10 and later
  ('chrome.exe', 'Google Chrome'),              -- most used browser
  ('firefox.exe', 'Mozilla Firefox'),           -- widely used
  ('opera.exe', 'Opera'),                       -- widely used
  ('brave.exe', 'Brave'),                       -- Chromium-based, common
  ('vivaldi.exe', 'Vivaldi'),                   -- Chromium-based, common
  ('360se.exe', '360 Secure Browser'),          -- common in China
  ('qqbrowser.exe', 'QQ Browser'),              -- common in China
  ('sogouexplorer.exe', 'Sogou Explorer'),      -- common in China
  ('maxthon.exe', 'Maxthon');                   -- common in China

-- ---------------------------------------------------------- whitenamespace
-- Namespace entries of Windows itself and of widely used legitimate software:
-- they belong on the desktop or under Computer and are never offered for removal.
INSERT INTO whitenamespace(clsid) VALUES
  ('{20D04FE0-3AEA-1069-A2D8-08002B30309D}'),   -- Computer / This PC
  ('{450D8FBA-AD25-11D0-98A8-0800361B1103}'),   -- Documents (classic desktop icon)
  ('{59031A47-3F72-44A7-89C5-5595FE6B30EE}'),   -- the user's own folder
  ('{645FF040-5081-101B-9F08-00AA002F954E}'),   -- Recycle Bin
  ('{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}'),   -- Network
  ('{208D2C60-3AEA-1069-A2D7-08002B30309D}'),   -- My Network Places (older Windows)
  ('{26EE0668-A00A-44D7-9371-BEB064C98683}'),   -- Control Panel (category view)
  ('{21EC2020-3AEA-1069-A2DD-08002B30309D}'),   -- Control Panel (all items)
  ('{031E4825-7B94-4DC3-B131-E946B44C8DD5}'),   -- Libraries
  ('{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}'),   -- Desktop folder under This PC
  ('{D3162B92-9365-467A-956B-92703ACA08AF}'),   -- Documents under This PC
  ('{A8CDFF1C-4878-43BE-B5FD-F8091C1C60D0}'),   -- Documents under This PC (Windows 8.1)
  ('{088E3905-0323-4B02-9826-5D99428E115F}'),   -- Downloads under This PC
  ('{374DE290-123F-4565-9164-39C4925E467B}'),   -- Downloads under This PC (Windows 8.1)
  ('{3DFDF296-DBEC-4FB4-81D1-6A3438BCF4DE}'),   -- Music under This PC
  ('{1CF1260C-4DD0-4EBB-811F-33C572699FDE}'),   -- Music under This PC (Windows 8.1)
  ('{24AD3AD4-A569-4530-98E1-AB02F9417AA8}'),   -- Pictures under This PC
  ('{3ADD1653-EB32-4CB0-BBD7-DFA0ABB5ACCA}'),   -- Pictures under This PC (Windows 8.1)
  ('{F86FA3AB-70D2-4FC7-9C99-FCBF05467F3A}'),   -- Videos under This PC
  ('{A0953C92-50DC-43BF-BE83-3742FED03C9C}'),   -- Videos under This PC (Windows 8.1)
  ('{0DB7E03F-FC29-4DC6-9020-FF41B59E513A}'),   -- 3D Objects under This PC
  ('{F874310E-B6B7-47DC-BC84-B9E6B38F5903}'),   -- Home in File Explorer (Windows 11)
  ('{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}'),   -- Gallery in File Explorer (Windows 11)
  ('{018D5C66-4533-4307-9B53-224DE2ED1FE6}'),   -- OneDrive
  ('{E31EA727-12ED-4702-820C-4B6445F28E1A}'),   -- Dropbox
  -- Further shell folders of the Windows SDK headers (shlguid.h, shobjidl.h)
  -- that Windows itself may register under the desktop or Computer.
  ('{871C5380-42A0-1069-A2EA-08002B30309D}'),   -- CLSID_Internet: the Internet (Internet Explorer) icon
  ('{2227A280-3AEA-1069-A2DE-08002B30309D}'),   -- CLSID_Printers: Printers and Faxes
  ('{7007ACC7-3202-11D1-AAD2-00805FC1270E}'),   -- CLSID_NetworkConnections: Network Connections
  ('{D6277990-4C6A-11CF-8D87-00AA0060F5BF}'),   -- CLSID_ScheduledTasks: Scheduled Tasks
  ('{DE77BA04-3C92-4D11-A1A5-42352A53E0E3}'),   -- CLSID_HomeGroup: HomeGroup (Windows 7 to 10)
  ('{06622D85-6856-4460-8DE1-A81921B41C4B}'),   -- CLSID_OpenControlPanel: Control Panel launcher
  -- Wine's own shell folder "/" (the Unix file system root), which every
  -- Wine prefix has on its desktop.
  ('{9D20AAE8-0625-44B0-9CA7-71889C2254D9}');

-- -------------------------------------------------------------- blackadapp
-- Invented advertising programs. Those that only ever show advertising block
-- at once (option 1); the tray helper asks (option NULL), because the same
-- file also updates its maker's product, and only its pop-up mode is listed.
INSERT INTO blackadapp(exe, title, desc, cmdline, removedir, del, folder, express, option, user) VALUES
  -- shows a full-screen "hot news" window every hour; nothing else
  ('adnimbonews.exe', 'AdNimbo Hot News', 'Pops up advertising news windows.', NULL, '1', '1', NULL, NULL, 1, 0),
  -- installs itself with free downloads and opens shopping offers on start
  ('zintaldeals.exe', 'Zintal Deals', 'Opens shopping advertisements at start.', NULL, '1', '1', NULL, NULL, 1, 0),
  -- the tray helper is only advertising when started in its pop-up mode
  ('kworrahelper.exe', 'Kworra Tray Helper', 'Shows advertising pop-ups from the notification area.',
   '--mode=popup;--silent;', '0', '0', NULL, NULL, NULL, 0),
  -- wallpaper changer that replaces the desktop with advertising pictures
  ('qelvaprwall*.exe', 'Qelvapr Wallpaper Ads', 'Replaces the desktop picture with advertising.', NULL, '1', '1', NULL, NULL, 1, 0);

-- -------------------------------------------------------------- popwindows
-- Advertising windows of the programs above: any size unless the program uses
-- one fixed size for its advertising and the same class for real dialogs.
INSERT INTO popwindows(class, wintitle, winsize, length, high, option, user) VALUES
  ('AdNimboNewsWnd', 'AdNimbo Hot News', NULL, 0, 0, 1, 0),           -- the hourly news window
  ('ZintalDealsPopup', 'Today''s Zintal Deals', NULL, 0, 0, 1, 0),    -- the start-up offer window
  ('KworraToastWnd', 'Kworra', '360*240', 360, 240, 1, 0);           -- the advert toast; its settings window shares the class

-- ------------------------------------------------------------ blackservice
-- Services that only keep the programs above running.
INSERT INTO blackservice(name, desc, removedir) VALUES
  ('AdNimboUpdater', 'Restarts AdNimbo Hot News after it was closed.', '1'),
  ('ZintalDealsSvc', 'Downloads new Zintal Deals advertising.', '1');

-- --------------------------------------------------------------- blackicon
-- Desktop and Start menu shortcuts that the programs above create.
INSERT INTO blackicon(traget, argument) VALUES
  ('%appdata%\AdNimbo\adnimbonews.exe', ''),                          -- any shortcut to the news window
  ('%PROGRAM_FILESX86%\ZintalDeals\zintaldeals.exe', '--offers');     -- its "Best offers" shortcut only

-- ---------------------------------------------------------- blacknamespace
-- Desktop icons that the programs above add through the shell namespace.
INSERT INTO blacknamespace(clsid, title, desc) VALUES
  ('{4187AF2C-789C-4F46-A6D5-90B7D7C35E95}', 'AdNimbo Shopping', 'A desktop icon that opens advertising pages.'),
  ('{0BDADEC8-DF01-4E43-9DED-1CC5C75856AD}', 'Zintal Games', 'A Computer folder icon that opens game advertising.');

-- -------------------------------------------------------- blackiconhandler
-- Overlay handlers that draw advertising badges on the user's files.
INSERT INTO blackiconhandler(regstr, info) VALUES
  ('   AdNimboBadge', 'Draws AdNimbo badges over desktop icons.'),
  ('ZintalDealsOverlay', 'Marks files with Zintal Deals advertising icons.');
