-- Least privilege for the reports role: it runs the procedures (sp_*) and
-- reads the report tables (tbrep*) and views (vw_*); nothing else.  Helpers
-- and base tables stay closed; the procedures write as their owner.

SET client_min_messages = warning;

DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT p.oid::regprocedure AS sig, p.proname
               FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
              WHERE n.nspname IN ('reports', 'billing', 'patient_data')
                AND p.proname NOT IN ('log_run', 'employee_name', 'getdate', 'schema_level', 'data_as_of',
                                      'replication_status', 'is_reporting_server', 'publication_name') LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', r.sig);
        IF r.proname LIKE 'sp\_%' THEN
            EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO pelmar_reports', r.sig);
        ELSE
            EXECUTE format('REVOKE ALL ON FUNCTION %s FROM pelmar_reports', r.sig);
        END IF;
    END LOOP;

    FOR r IN SELECT format('%I.%I', n.nspname, c.relname) AS rel, c.relname
               FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname IN ('reports', 'billing', 'patient_data')
                AND c.relkind IN ('r', 'v', 'p')
                AND c.relname NOT IN ('run_log', 'tbhospitalinfo') LOOP
        EXECUTE format('REVOKE ALL ON %s FROM PUBLIC, pelmar_reports', r.rel);
        -- Aging and statistics rows are read through the views that show
        -- each user only his own runs.
        IF (r.relname LIKE 'tbrep%' AND r.relname NOT IN ('tbrepaging', 'tbrepstatistics'))
           OR r.relname LIKE 'vw\_%' OR r.relname = 'tbmiscellaneousrevenue' THEN
            EXECUTE format('GRANT SELECT ON %s TO pelmar_reports', r.rel);
        END IF;
    END LOOP;
END
$$;

-- Everything in the module's schemas belongs to pelmar_reports_owner, so the
-- procedures run as that owner and nothing else; objects made by this run
-- (or by an earlier set-up as a superuser) are handed over.  Indexes, row
-- types and the sequences of identity columns follow their tables.
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT n.nspname FROM pg_catalog.pg_namespace n
              WHERE n.nspname IN ('reports', 'billing', 'patient_data')
                AND n.nspowner <> 'pelmar_reports_owner'::regrole LOOP
        EXECUTE format('ALTER SCHEMA %I OWNER TO pelmar_reports_owner', r.nspname);
    END LOOP;
    FOR r IN SELECT c.oid::regclass AS rel,
                    CASE c.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW'
                                   WHEN 'S' THEN 'SEQUENCE' WHEN 'f' THEN 'FOREIGN TABLE'
                                   ELSE 'TABLE' END AS kind
               FROM pg_catalog.pg_class c
              WHERE c.relnamespace IN ('reports'::regnamespace, 'billing'::regnamespace,
                                       'patient_data'::regnamespace)
                AND c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f')
                AND c.relowner <> 'pelmar_reports_owner'::regrole
                AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d
                                 WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                                   AND d.deptype IN ('a', 'i')) LOOP
        EXECUTE format('ALTER %s %s OWNER TO pelmar_reports_owner', r.kind, r.rel);
    END LOOP;
    FOR r IN SELECT p.oid::regprocedure AS sig,
                    CASE p.prokind WHEN 'p' THEN 'PROCEDURE' WHEN 'a' THEN 'AGGREGATE' ELSE 'FUNCTION' END AS kind
               FROM pg_catalog.pg_proc p
              WHERE (p.pronamespace IN ('reports'::regnamespace, 'billing'::regnamespace,
                                        'patient_data'::regnamespace)
                     OR p.oid = 'public.getdate()'::regprocedure)
                AND p.proowner <> 'pelmar_reports_owner'::regrole LOOP
        EXECUTE format('ALTER %s %s OWNER TO pelmar_reports_owner', r.kind, r.sig);
    END LOOP;
    FOR r IN SELECT t.oid::regtype AS typ FROM pg_catalog.pg_type t
              WHERE t.typnamespace IN ('reports'::regnamespace, 'billing'::regnamespace,
                                       'patient_data'::regnamespace)
                AND t.typtype IN ('d', 'e', 'c', 'r') AND t.typowner <> 'pelmar_reports_owner'::regrole
                AND (t.typrelid = 0 OR (SELECT relkind FROM pg_catalog.pg_class WHERE oid = t.typrelid) = 'c') LOOP
        EXECUTE format('ALTER TYPE %s OWNER TO pelmar_reports_owner', r.typ);
    END LOOP;
END
$$;

-- Every function resolves names only in pg_catalog and the module's own
-- schemas, with temporary objects last, whatever the caller's (or the
-- database's) search path holds.  Plain SQL helpers that nobody but the
-- owner may call are left without a SET clause, which would stop the
-- planner from reading them into their (pinned) callers.
DO $$
DECLARE
    r record;
    want text;
BEGIN
    FOR r IN SELECT p.oid::regprocedure AS sig, p.prosecdef, l.lanname,
                    (SELECT substr(c, length('search_path=') + 1) FROM unnest(p.proconfig) c
                      WHERE c LIKE 'search_path=%') AS path
               FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_language l ON l.oid = p.prolang
              WHERE (p.pronamespace IN ('reports'::regnamespace, 'billing'::regnamespace,
                                        'patient_data'::regnamespace)
                     OR p.oid = 'public.getdate()'::regprocedure)
                AND p.prokind IN ('f', 'p') LOOP
        CONTINUE WHEN r.path IS NULL AND r.lanname = 'sql' AND NOT r.prosecdef
                  AND NOT has_function_privilege('pelmar_reports', r.sig, 'EXECUTE')
                  AND NOT has_function_privilege('public', r.sig, 'EXECUTE');
        SELECT string_agg(s, ', ' ORDER BY o) INTO want
          FROM (SELECT 'pg_catalog' AS s, 0 AS o
                UNION ALL
                SELECT btrim(e), o FROM unnest(string_to_array(coalesce(r.path, ''), ',')) WITH ORDINALITY AS x(e, o)
                 WHERE btrim(e) IN ('reports', 'billing', 'patient_data')
                UNION ALL
                SELECT 'pg_temp', 1000000) p;
        IF r.path IS DISTINCT FROM want THEN
            EXECUTE format('ALTER FUNCTION %s SET search_path = %s', r.sig, want);
        END IF;
    END LOOP;
END
$$;
