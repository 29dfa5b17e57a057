-- The host's catalogue as an SQLite database (the file pellix_Data.mdb of an "ACCESS"
-- installation). The host owns this structure; the scanner never creates or alters a table.
-- Kept here for the tests and the demo installation.
--
-- Text columns carry the lengths of the host's structure; SQLite does not enforce them.
-- FileSize and diskspace are 32-bit in the host's structure.

CREATE TABLE filedata (
    ID               INTEGER PRIMARY KEY AUTOINCREMENT,
    Source           VARCHAR(50),
    scandate         VARCHAR(10),
    islocal          VARCHAR(1),
    Drive            VARCHAR(1),
    filefolder       VARCHAR(255),
    FileName         VARCHAR(255),
    basename         VARCHAR(255),
    basefilter       VARCHAR(255),
    filedate         DATETIME,
    FileSize         INTEGER,
    diskspace        INTEGER,
    Media            VARCHAR(10),
    Volume           VARCHAR(50),
    filetag          VARCHAR(64),
    foldertag        VARCHAR(64),
    FolderAndFileTag VARCHAR(64),
    FileType         VARCHAR(50),
    currentscan      VARCHAR(50),
    crc32            VARCHAR(16),
    md5              VARCHAR(32),
    Height           INTEGER,
    Width            INTEGER,
    colordepth       VARCHAR(20),
    average_r        DOUBLE,
    average_g        DOUBLE,
    average_b        DOUBLE,
    Pattern          VARCHAR(100),
    pattern_diff     DOUBLE,
    Thumbnail        BLOB,
    seconds          DOUBLE,
    artist           VARCHAR(255),
    Title            VARCHAR(255),
    bitrate          VARCHAR(50)
);

-- One row per file: looked up before adding and deleted by it.
CREATE INDEX filedata_folderandfiletag ON filedata (FolderAndFileTag);
-- The rows of one folder (weeding, disc scan).
CREATE INDEX filedata_foldertag ON filedata (foldertag);
-- The per-folder count of the folder scan.
CREATE INDEX filedata_drive_filefolder ON filedata (Drive, filefolder);
-- Verification takes the row confirmed longest ago.
CREATE INDEX filedata_scandate ON filedata (scandate);
-- Completion looks for rows that still lack data; on a large, complete catalogue this index
-- holds only those rows, so the search does not read the whole table.
CREATE INDEX filedata_incomplete ON filedata (ID)
    WHERE ((crc32 is null or md5 is null) or (filetype like 'Photos' and (height is null or average_r is null or pattern is null)) or (filetype like 'Music' and (seconds is null)) );

-- The catalogue's structure version, "major.minor".
CREATE TABLE DatabaseStats (
    AtVersion VARCHAR(20)
);

-- A per-task table of the host: the files that one scan task found.
CREATE TABLE task_1 (
    ID               INTEGER PRIMARY KEY AUTOINCREMENT,
    folderandfiletag VARCHAR(64),
    Marked           VARCHAR(1)
);
CREATE INDEX task_1_folderandfiletag ON task_1 (folderandfiletag);
