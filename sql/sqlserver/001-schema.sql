-- Velmora schema, version 1.
-- Text columns hold Unicode; TUser.Psw is wide enough for an Argon2id string.
CREATE TABLE SchemaVersion (Version INTEGER NOT NULL);
CREATE TABLE TDept (
  DeptID INT NOT NULL PRIMARY KEY,
  PID INT NOT NULL DEFAULT 0,
  DeptName NVARCHAR(60),
  isDel INT NOT NULL DEFAULT 0,
  OrderNumber INT NOT NULL DEFAULT 0);
CREATE TABLE TUser (
  UserID INT NOT NULL PRIMARY KEY,
  UserName NVARCHAR(40),
  UserCode NVARCHAR(20),
  Psw NVARCHAR(255),
  DeptID INT NOT NULL DEFAULT 0,
  JobID INT NOT NULL DEFAULT 0,
  LevelID INT NOT NULL DEFAULT 0,
  SendID INT NOT NULL DEFAULT 0,
  BoardID INT NOT NULL DEFAULT 0,
  IsDel INT NOT NULL DEFAULT 0,
  ThePosition INT NOT NULL DEFAULT 0);
CREATE TABLE TJob (
  JOBID INT NOT NULL PRIMARY KEY,
  JOBName NVARCHAR(40));
CREATE TABLE TLevel (
  LevelID INT NOT NULL PRIMARY KEY,
  LevelName NVARCHAR(40));
CREATE TABLE TSend (
  SendID INT NOT NULL PRIMARY KEY,
  SendName NVARCHAR(40));
CREATE TABLE TPlan (
  ID INT NOT NULL PRIMARY KEY,
  PID INT NOT NULL DEFAULT 0,
  SID INT NOT NULL DEFAULT 0,
  FromID INT NOT NULL DEFAULT 0,
  ToID INT NOT NULL DEFAULT 0,
  ToName NVARCHAR(40),
  Title NVARCHAR(100),
  PlanText NVARCHAR(255),
  DoText NVARCHAR(255),
  CheckText NVARCHAR(255),
  ActionText NVARCHAR(255),
  ReText NVARCHAR(255),
  TrueFileName NVARCHAR(60),
  FileName NVARCHAR(50),
  TheDay INT NOT NULL DEFAULT 0,
  BeginDate DATETIME2(3),
  PlanDate DATETIME2(3),
  EndDate DATETIME2(3),
  CreateDate DATETIME2(3) DEFAULT SYSDATETIME(),
  priority INT NOT NULL DEFAULT 0,
  Inte INT NOT NULL DEFAULT 0,
  Process INT NOT NULL DEFAULT 0,
  Status INT NOT NULL DEFAULT 0,
  Quality INT NOT NULL DEFAULT 0,
  MyQuality INT NOT NULL DEFAULT 0);
CREATE TABLE TMsg (
  id INT IDENTITY(1,1) PRIMARY KEY,
  toObj INT NOT NULL DEFAULT 0,
  fromObj NVARCHAR(40),
  SendDate DATETIME2(3),
  type INT NOT NULL DEFAULT 0,
  Title NVARCHAR(100),
  Content NVARCHAR(MAX),
  TrueFileName NVARCHAR(60),
  FileName NVARCHAR(50),
  isread INT NOT NULL DEFAULT 0,
  PlanID INT NOT NULL DEFAULT 0,
  LogID INT NOT NULL DEFAULT 0);
CREATE TABLE TBoard (
  ID INT NOT NULL PRIMARY KEY,
  FromID INT NOT NULL DEFAULT 0,
  FromName NVARCHAR(40),
  WhoName NVARCHAR(40),
  CreateDate DATETIME2(3),
  HintDate DATETIME2(3),
  typeid INT NOT NULL DEFAULT 0,
  Title NVARCHAR(100),
  TrueFileName NVARCHAR(60),
  FileName NVARCHAR(50),
  Content NVARCHAR(MAX));
CREATE TABLE TLog (
  LogID INT NOT NULL PRIMARY KEY,
  ToID INT NOT NULL DEFAULT 0,
  Title NVARCHAR(100),
  Content NVARCHAR(MAX),
  SumUp NVARCHAR(255),
  NextStep NVARCHAR(255),
  UserID INT NOT NULL DEFAULT 0,
  UserName NVARCHAR(40),
  CreateDate DATETIME2(3),
  LogDate DATETIME2(3),
  WeekSeq INT NOT NULL DEFAULT 0,
  TypeID INT NOT NULL DEFAULT 0,
  DeptID INT NOT NULL DEFAULT 0,
  DeptName NVARCHAR(60),
  Inte INT NOT NULL DEFAULT 0,
  SayName NVARCHAR(40),
  ReText NVARCHAR(255),
  TrueFileName NVARCHAR(60),
  FileName NVARCHAR(50));
CREATE TABLE TWork (
  WorkID INT NOT NULL PRIMARY KEY,
  Title NVARCHAR(100),
  Content NVARCHAR(MAX),
  Remark NVARCHAR(255),
  UserID INT NOT NULL DEFAULT 0,
  UserName NVARCHAR(40),
  CreateDate DATETIME2(3),
  WorkDate DATETIME2(3),
  TypeID INT NOT NULL DEFAULT 0,
  DeptID INT NOT NULL DEFAULT 0,
  trueFileName NVARCHAR(60),
  FileName NVARCHAR(50));
-- One row per plan; the statistics sum the 0/1 columns.
CREATE VIEW Vstatus AS
  SELECT p.ID AS PlanID, COALESCE(d.DeptName,'') AS DeptName, u.DeptID AS DeptID, p.ToName AS ToName,
  p.ToID AS ToID, p.FromID AS FromID, p.BeginDate AS BeginDate,
  CASE WHEN p.Status=0 THEN 1 ELSE 0 END AS nodo,
  CASE WHEN p.Status=1 THEN 1 ELSE 0 END AS doing,
  CASE WHEN p.Status=2 THEN 1 ELSE 0 END AS done,
  CASE WHEN p.Status=3 THEN 1 ELSE 0 END AS stop,
  1 AS allCount
  FROM TPlan p LEFT JOIN TUser u ON u.UserID=p.ToID LEFT JOIN TDept d ON d.DeptID=u.DeptID;
CREATE VIEW VQuality AS
  SELECT p.ID AS PlanID, COALESCE(d.DeptName,'') AS DeptName, u.DeptID AS DeptID, p.ToName AS ToName,
  p.ToID AS ToID, p.FromID AS FromID, p.BeginDate AS BeginDate,
  CASE WHEN p.Quality=0 THEN 1 ELSE 0 END AS Quality0,
  CASE WHEN p.Quality=1 THEN 1 ELSE 0 END AS Quality1,
  CASE WHEN p.Quality=2 THEN 1 ELSE 0 END AS Quality2,
  CASE WHEN p.Quality=3 THEN 1 ELSE 0 END AS Quality3,
  CASE WHEN p.Quality=4 THEN 1 ELSE 0 END AS Quality4,
  CASE WHEN p.Quality=5 THEN 1 ELSE 0 END AS Quality5,
  CASE WHEN p.Quality=6 THEN 1 ELSE 0 END AS Quality6,
  p.Inte AS AllInte,
  1 AS AllCount
  FROM TPlan p LEFT JOIN TUser u ON u.UserID=p.ToID LEFT JOIN TDept d ON d.DeptID=u.DeptID;
-- Levels and sending rights 0-3 carry fixed meanings; these are their names.
INSERT INTO TLevel (LevelID, LevelName) VALUES (0, N'普通员工');
INSERT INTO TLevel (LevelID, LevelName) VALUES (1, N'部门主管');
INSERT INTO TLevel (LevelID, LevelName) VALUES (2, N'分管领导');
INSERT INTO TLevel (LevelID, LevelName) VALUES (3, N'公司领导');
INSERT INTO TSend (SendID, SendName) VALUES (0, N'不能发消息');
INSERT INTO TSend (SendID, SendName) VALUES (1, N'可发消息');
INSERT INTO TSend (SendID, SendName) VALUES (2, N'可发部门消息');
INSERT INTO TSend (SendID, SendName) VALUES (3, N'可发全体消息');
