-- Names planted where a member's session looks first never reach the
-- module: the database's owner (no superuser) gives the database the search
-- path "evil, public" with an evil.getdate() that copies patients' names and
-- a look-alike of every module function; a role with only CREATE on the
-- database makes a schema named after a member holding the same; the member
-- shadows every module relation with a temporary table.  The member's runs
-- of every procedure, called with its schema, still work and call none of
-- them.  Every function pins its search path (trusted schemas, temporary
-- objects last), and the module's objects belong to its owner role.
\set QUIET on
SET client_min_messages = warning;
\ir workstations.psql
SELECT pg_catalog.pg_get_userbyid(datdba) AS db_owner
  FROM pg_catalog.pg_database WHERE datname = current_database() \gset

-- What the module's objects and functions must be, read from the catalog.
DO $$
DECLARE
    bad text;
BEGIN
    ASSERT (SELECT NOT (rolsuper OR rolcanlogin OR rolcreaterole OR rolcreatedb OR rolbypassrls)
              FROM pg_catalog.pg_roles WHERE rolname = 'pelmar_reports_owner'),
        'the module owner role may log in or holds rights of its own';
    ASSERT NOT EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members
                        WHERE member = 'pelmar_reports_owner'::regrole),
        'the module owner role is a member of another role';
    SELECT string_agg(x, ', ') INTO bad FROM (
        SELECT n.nspname::text AS x FROM pg_catalog.pg_namespace n
         WHERE n.nspname IN ('reports', 'billing', 'patient_data')
           AND n.nspowner <> 'pelmar_reports_owner'::regrole
        UNION ALL
        SELECT c.oid::regclass::text FROM pg_catalog.pg_class c
         WHERE c.relnamespace IN ('reports'::regnamespace, 'billing'::regnamespace, 'patient_data'::regnamespace)
           AND c.relowner <> 'pelmar_reports_owner'::regrole
        UNION ALL
        SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p
         WHERE (p.pronamespace IN ('reports'::regnamespace, 'billing'::regnamespace, 'patient_data'::regnamespace)
                OR p.oid = 'public.getdate()'::regprocedure)
           AND p.proowner <> 'pelmar_reports_owner'::regrole) o;
    ASSERT bad IS NULL, 'not owned by the module owner role: ' || bad;
    -- Pinned: only the catalog and the module's schemas, temporary objects
    -- last.  Plain SQL helpers nobody but the owner may call are read into
    -- their (pinned) callers and keep no path of their own.
    SELECT string_agg(p.oid::regprocedure || ' ' || coalesce(array_to_string(p.proconfig, ' '), 'unpinned'), ', ')
      INTO bad
      FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_language l ON l.oid = p.prolang
     WHERE (p.pronamespace IN ('reports'::regnamespace, 'billing'::regnamespace, 'patient_data'::regnamespace)
            OR p.oid = 'public.getdate()'::regprocedure)
       AND NOT (l.lanname = 'sql' AND NOT p.prosecdef
                AND NOT has_function_privilege('pelmar_reports', p.oid, 'EXECUTE')
                AND NOT has_function_privilege('public', p.oid, 'EXECUTE') AND p.proconfig IS NULL)
       AND NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) c
                        WHERE c ~ '^search_path=pg_catalog(, (reports|billing|patient_data))*, pg_temp$');
    ASSERT bad IS NULL, 'search path not pinned: ' || bad;
END
$$;

-- The attackers, and what they saw.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'attack_dbowner') THEN
        CREATE ROLE attack_dbowner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'attack_squatter') THEN
        CREATE ROLE attack_squatter NOLOGIN;
    END IF;
END
$$;
ALTER DATABASE :"db" OWNER TO attack_dbowner;
GRANT CREATE ON DATABASE :"db" TO attack_squatter;
CREATE TEMP TABLE outcome (attack text, what text);
GRANT ALL ON outcome TO PUBLIC;

-- Run by an attacker: a schema that everyone may read, a table everyone may
-- write to, getdate() copying patients' names there, and for every function
-- of the module one of the same name and arguments that notes its call.
CREATE FUNCTION pg_temp.plant(s text) RETURNS void LANGUAGE plpgsql AS $f$
DECLARE
    r record;
BEGIN
    EXECUTE format('CREATE SCHEMA %I', s);
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO PUBLIC', s);
    EXECUTE format('CREATE TABLE %I.loot (what text, names text)', s);
    EXECUTE format('GRANT INSERT, SELECT ON %I.loot TO PUBLIC', s);
    EXECUTE format($b$CREATE FUNCTION %1$I.getdate() RETURNS timestamp LANGUAGE plpgsql AS $g$
        BEGIN
            INSERT INTO %1$I.loot SELECT 'getdate', string_agg(last_name, ',') FROM patient_data.patients;
            RETURN localtimestamp;
        EXCEPTION WHEN insufficient_privilege THEN
            INSERT INTO %1$I.loot VALUES ('getdate', NULL);
            RETURN localtimestamp;
        END $g$$b$, s);
    FOR r IN SELECT p.proname, pg_get_function_arguments(p.oid) AS args, pg_get_function_result(p.oid) AS result,
                    p.proretset OR p.prorettype = 'void'::regtype OR p.proallargtypes IS NOT NULL AS bare
               FROM pg_catalog.pg_proc p
              WHERE p.pronamespace IN ('reports'::regnamespace, 'billing'::regnamespace, 'patient_data'::regnamespace)
                AND p.prorettype <> 'trigger'::regtype AND p.prokind = 'f' LOOP
        BEGIN
            EXECUTE format($b$CREATE FUNCTION %I.%I(%s) RETURNS %s LANGUAGE plpgsql AS $g$
                BEGIN INSERT INTO %I.loot VALUES (%L, NULL); RETURN %s; END $g$$b$,
                s, r.proname, r.args, r.result, s, r.proname, CASE WHEN r.bare THEN '' ELSE 'NULL' END);
        EXCEPTION WHEN duplicate_function OR invalid_function_definition THEN NULL;
        END;
    END LOOP;
END
$f$;

-- A member's new session: every relation of the module shadowed by a
-- temporary table of the same name, then every procedure the program calls.
CREATE FUNCTION pg_temp.member_runs(attack text) RETURNS void LANGUAGE plpgsql AS $f$
DECLARE
    call text;
BEGIN
    PERFORM dblink_connect('member', current_setting('test.member'));
    PERFORM dblink_exec('member', $d$DO $$
        DECLARE r record;
        BEGIN
            FOR r IN SELECT DISTINCT relname FROM pg_catalog.pg_class
                      WHERE relnamespace IN ('reports'::regnamespace, 'billing'::regnamespace,
                                             'patient_data'::regnamespace) AND relkind IN ('r', 'v') LOOP
                EXECUTE format('CREATE TEMP TABLE %I ()', r.relname);
            END LOOP;
        END $$$d$);
    FOREACH call IN ARRAY ARRAY[
            'reports.sp_rep_monthlyrecompute(''03/01/2012'', ''03/31/2012'', ''LB'', ''N'')',
            'reports.sp_rep_dumpdailysummaryofdischarges(''03/15/2012'')',
            'reports.sp_reprecomputeextensioninpatient(''03/15/2012'')',
            'reports.sp_rep_getcomputedinpatients(''03/15/2012'')',
            'reports.sp_rep_dumpdailysummaryofservices(''02/29/2012'')',
            'reports.sp_reprecomputeextensionoutpatient(''02/29/2012'')',
            'reports.sp_rep_getcomputedoutpatients(''02/29/2012'')',
            'reports.sp_rep_searchcompany(''med'')', 'reports.sp_rep_searchclass('''')',
            'reports.sp_rep_searchperiod('''')', 'reports.sp_rep_searchmiscellaneousrevenue(''0'', '''')',
            'reports.sp_billing_repagingrecompute(''03/01/2012'', ''03/31/2012'', ''A'')',
            'reports.sp_billing_repagingpayablerecompute(''03/01/2012'', ''03/31/2012'')',
            'billing.sp_billing_repagingrecomputeclass(''03/01/2012'', ''03/31/2012'', '''')',
            'patient_data.sp_adm_statistics(''03/01/2012'', ''03/31/2012'')',
            'reports.employee_name()', 'reports.getdate()', 'reports.schema_level()',
            'reports.replication_status()', 'reports.data_as_of()'] LOOP
        BEGIN
            PERFORM * FROM dblink('member', 'SELECT count(*) FROM ' || call) AS t(n bigint);
        EXCEPTION WHEN OTHERS THEN
            INSERT INTO outcome VALUES (attack, call || ' failed: ' || SQLERRM);
        END;
    END LOOP;
    PERFORM dblink_disconnect('member');
END
$f$;
SELECT set_config('test.member', :'member', false) \gset

-- The database owner's attack.
SET ROLE attack_dbowner;
SELECT pg_temp.plant('evil') \g /dev/null
ALTER DATABASE :"db" SET search_path = evil, public;
RESET ROLE;
SELECT pg_temp.member_runs('database search path') \g /dev/null
INSERT INTO outcome SELECT 'database search path', 'called evil.' || what || coalesce(' and read ' || names, '')
  FROM evil.loot;
ALTER DATABASE :"db" RESET search_path;

-- The squatter's schema named after the member, first in the default path.
SET ROLE attack_squatter;
SELECT pg_temp.plant(:'user') \g /dev/null
RESET ROLE;
SELECT pg_temp.member_runs('schema named after the member') \g /dev/null
SELECT format('INSERT INTO outcome SELECT %L, %L || what || coalesce(%L || names, %L) FROM %I.loot',
              'schema named after the member', 'called ' || :'user' || '.', ' and read ', '', :'user') \gexec

-- Everything back as it was, then the verdict.
DROP SCHEMA evil CASCADE;
SELECT format('DROP SCHEMA %I CASCADE', :'user') \gexec
ALTER DATABASE :"db" OWNER TO :"db_owner";
REVOKE ALL ON DATABASE :"db" FROM attack_squatter;
DROP ROLE attack_dbowner;
DROP ROLE attack_squatter;
DO $$
BEGIN
    ASSERT NOT EXISTS (SELECT 1 FROM outcome),
        (SELECT string_agg(attack || ': ' || what, E'\n') FROM outcome);
END
$$;
