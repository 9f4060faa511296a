-- Foundation: the module's roles, the refusal of what another role owns,
-- the schemas, the record of upgrade steps, getdate() and the schema level.
-- The set-up applies this file first on every run, before it reads which
-- upgrade steps the database has had (packaging/pelmar-reports-setup-db).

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

-- The upgrade steps applied (upgrade/NNN_what.sql), one row each: a step
-- recorded here never runs again.  Releases before upgrade steps recorded
-- their files here.
CREATE TABLE IF NOT EXISTS reports.schema_version (
    script      text PRIMARY KEY,
    applied_at  timestamptz NOT NULL DEFAULT now()
);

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

GRANT EXECUTE ON FUNCTION public.getdate(), reports.getdate(), reports.schema_level() TO pelmar_reports;
