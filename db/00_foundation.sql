-- Foundation: schemas, the hospital record, getdate(), the reports role,
-- the audit log and the schema version.  Every file under db/ is re-runnable:
-- it creates what is missing and replaces functions, never drops data.

SET client_min_messages = warning;

-- The module's objects belong to pelmar_reports_owner, a role nobody logs in
-- as, with no right beyond what it owns: the procedures run as that owner,
-- so a flaw in one can do no more than the module itself may.
-- pelmar_reports is the group role of the module's users.  Sign-in refuses
-- anyone who is not a member; members may run the procedures and read what
-- reports read.
DO $$
DECLARE
    r record;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'pelmar_reports_owner') THEN
        CREATE ROLE pelmar_reports_owner NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION
            NOBYPASSRLS;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'pelmar_reports') THEN
        CREATE ROLE pelmar_reports NOLOGIN;
    END IF;
    FOR r IN SELECT rolname FROM pg_catalog.pg_roles
              WHERE rolname IN ('pelmar_reports_owner', 'pelmar_reports')
                AND (rolcanlogin OR rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication
                     OR rolbypassrls) LOOP
        RAISE EXCEPTION 'The role % may log in or holds rights of its own; the module needs it as a plain group role. Nothing was changed.', r.rolname
            USING ERRCODE = 'insufficient_privilege';
    END LOOP;
    IF NOT pg_catalog.pg_has_role(session_user, 'pelmar_reports_owner', 'USAGE') THEN
        RAISE EXCEPTION 'The role % may not act as pelmar_reports_owner. Nothing was changed: run the set-up as a superuser, or have one run "GRANT pelmar_reports_owner TO %" first.',
            session_user, pg_catalog.quote_ident(session_user) USING ERRCODE = 'insufficient_privilege';
    END IF;
END
$$;

-- A schema or an object in it that some other role owns could run that
-- role's code as the module's owner (or as the administrator applying these
-- files): refuse it before anything here uses it.  Objects made by an
-- earlier set-up belong to the owner role, to a superuser or to the
-- administrator now applying the files, and are handed to the owner role.
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN
        WITH owned (kind, name, schema_name, owner) AS (
            SELECT 'schema', n.nspname::text, n.nspname, n.nspowner FROM pg_catalog.pg_namespace n
            UNION ALL SELECT 'relation', c.relname::text, c.relnamespace::regnamespace::text, c.relowner
              FROM pg_catalog.pg_class c
            UNION ALL SELECT 'function', p.oid::regprocedure::text, p.pronamespace::regnamespace::text, p.proowner
              FROM pg_catalog.pg_proc p
            UNION ALL SELECT 'type', t.typname::text, t.typnamespace::regnamespace::text, t.typowner
              FROM pg_catalog.pg_type t
            UNION ALL SELECT 'operator', o.oprname::text, o.oprnamespace::regnamespace::text, o.oprowner
              FROM pg_catalog.pg_operator o
            UNION ALL SELECT 'collation', c.collname::text, c.collnamespace::regnamespace::text, c.collowner
              FROM pg_catalog.pg_collation c
            UNION ALL SELECT 'conversion', c.conname::text, c.connamespace::regnamespace::text, c.conowner
              FROM pg_catalog.pg_conversion c
            UNION ALL SELECT 'operator family', f.opfname::text, f.opfnamespace::regnamespace::text, f.opfowner
              FROM pg_catalog.pg_opfamily f
            UNION ALL SELECT 'statistics', s.stxname::text, s.stxnamespace::regnamespace::text, s.stxowner
              FROM pg_catalog.pg_statistic_ext s
            UNION ALL SELECT 'text search configuration', c.cfgname::text, c.cfgnamespace::regnamespace::text, c.cfgowner
              FROM pg_catalog.pg_ts_config c
            UNION ALL SELECT 'text search dictionary', d.dictname::text, d.dictnamespace::regnamespace::text, d.dictowner
              FROM pg_catalog.pg_ts_dict d
        )
        SELECT o.kind, o.name, pg_catalog.pg_get_userbyid(o.owner) AS owner
          FROM owned o JOIN pg_catalog.pg_roles a ON a.oid = o.owner
         WHERE (o.schema_name IN ('reports', 'billing', 'patient_data')
                OR (o.kind = 'function' AND o.schema_name = 'public'
                    AND o.name IN ('getdate()', 'public.getdate()')))
           AND a.rolname NOT IN ('pelmar_reports_owner', session_user)
           AND NOT a.rolsuper
         LIMIT 1 LOOP
        RAISE EXCEPTION 'The % % belongs to the role %, not to the module. Nothing was changed: a database administrator must look at it, then drop it or give it to pelmar_reports_owner.',
            r.kind, r.name, r.owner USING ERRCODE = 'insufficient_privilege';
    END LOOP;
END
$$;

CREATE SCHEMA IF NOT EXISTS reports AUTHORIZATION pelmar_reports_owner;
CREATE SCHEMA IF NOT EXISTS billing AUTHORIZATION pelmar_reports_owner;
CREATE SCHEMA IF NOT EXISTS patient_data AUTHORIZATION pelmar_reports_owner;

REVOKE ALL ON SCHEMA reports, billing, patient_data FROM PUBLIC;
GRANT USAGE ON SCHEMA reports, billing, patient_data TO pelmar_reports;

-- Applied versions, one row per db/ file, so a re-run knows what it has done.
CREATE TABLE IF NOT EXISTS reports.schema_version (
    script      text PRIMARY KEY,
    applied_at  timestamptz NOT NULL DEFAULT now()
);

-- The hospital's own record.  Column names keep their mixed case because the
-- start-up statement reads them by those names.
CREATE TABLE IF NOT EXISTS patient_data.tbHospitalInfo (
    "HospitalID"    integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    "Company"       text NOT NULL,
    "Address1"      text NOT NULL DEFAULT '',
    "MTSServerName" text NOT NULL DEFAULT ''
);
GRANT SELECT ON patient_data.tbHospitalInfo TO pelmar_reports;

-- The server's clock, under the name the statements use.  Statements name
-- reports.getdate(): the public schema's owner (the database's owner) can
-- replace what lives there; public.getdate() stays for older statements.
CREATE OR REPLACE FUNCTION reports.getdate() RETURNS timestamp
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT localtimestamp(3) $$;
CREATE OR REPLACE FUNCTION public.getdate() RETURNS timestamp
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT localtimestamp(3) $$;

-- The version of the schema as a whole.  The program checks it at sign-in
-- and refuses a database set up for an older or a newer program; raise it
-- (here and in the program) with every change the program relies on.
CREATE OR REPLACE FUNCTION reports.schema_level() RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT 3 $$;

-- Display names of the staff, keyed by their database log-in.
CREATE TABLE IF NOT EXISTS reports.staff (
    login_name    name PRIMARY KEY,
    display_name  text NOT NULL
);

-- The signed-in user's display name; the log-in itself when none is recorded.
CREATE OR REPLACE FUNCTION reports.employee_name() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, reports
    AS $$
        SELECT coalesce((SELECT display_name FROM reports.staff
                         WHERE login_name = session_user), session_user::text)
    $$;

-- Who ran what and when.  Members cannot read or change the log; they can
-- only append to it through log_run().
CREATE TABLE IF NOT EXISTS reports.run_log (
    id            bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    logged_at     timestamptz NOT NULL DEFAULT now(),
    login_name    name NOT NULL DEFAULT session_user,
    action        text NOT NULL CHECK (action IN
                      ('sign-in', 'statement', 'open', 'show', 'print', 'export')),
    statement     text,
    template      text,
    database_name text,
    parameters    text[],
    detail        text
);
CREATE INDEX IF NOT EXISTS run_log_login_time ON reports.run_log (login_name, logged_at);
-- Runs of the scheduled command, which no one watched, are told apart.
ALTER TABLE reports.run_log ADD COLUMN IF NOT EXISTS unattended boolean NOT NULL DEFAULT false;

CREATE OR REPLACE FUNCTION reports.log_run(
        p_action text, p_statement text, p_template text,
        p_database text, p_parameters text[], p_detail text)
    RETURNS void
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
    AS $$
        INSERT INTO reports.run_log (action, statement, template, database_name, parameters, detail,
                                     unattended)
        VALUES (p_action, p_statement, p_template, p_database, p_parameters, p_detail,
                coalesce(current_setting('pelmar.unattended', true), '') = 'on')
    $$;

REVOKE ALL ON FUNCTION reports.log_run(text, text, text, text, text[], text) FROM PUBLIC;
REVOKE ALL ON FUNCTION reports.employee_name() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION reports.log_run(text, text, text, text, text[], text) TO pelmar_reports;
GRANT EXECUTE ON FUNCTION reports.employee_name() TO pelmar_reports;
GRANT EXECUTE ON FUNCTION public.getdate(), reports.getdate(), reports.schema_level() TO pelmar_reports;
