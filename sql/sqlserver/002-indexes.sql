-- Indexes for the lookups every login and list makes.
CREATE INDEX IX_TPlan_ToID ON TPlan (ToID);
CREATE INDEX IX_TPlan_FromID ON TPlan (FromID);
CREATE INDEX IX_TPlan_PID ON TPlan (PID);
CREATE INDEX IX_TMsg_toObj ON TMsg (toObj);
CREATE INDEX IX_TLog_UserID ON TLog (UserID);
CREATE INDEX IX_TLog_ToID ON TLog (ToID);
CREATE INDEX IX_TWork_UserID ON TWork (UserID);
CREATE INDEX IX_TBoard_HintDate ON TBoard (HintDate);
CREATE INDEX IX_TUser_UserCode ON TUser (UserCode);
