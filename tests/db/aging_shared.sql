-- Identical aging runs share one result while nothing it read has changed:
-- a posting committed since, even one that was in progress while the result
-- was made, gives the next run a result of its own, and an earlier run keeps
-- the rows of its moment.  Each workstation program and each user reads only
-- its own run.  What runs leave stays bounded however often the program
-- starts.  In a database of its own, since it posts to the ledger.
\getenv host PELMAR_TEST_HOST
\getenv port PELMAR_TEST_PORT
\getenv user PELMAR_TEST_USER
\getenv pass PELMAR_TEST_PASSWORD
\getenv admin PELMAR_TEST_ADMIN
\getenv adminpass PELMAR_TEST_ADMIN_PASSWORD
\set QUIET on
\set ON_ERROR_STOP on
SET client_min_messages = warning;
SELECT current_database() AS home \gset
DROP DATABASE IF EXISTS pelmar_shared_check;
CREATE DATABASE pelmar_shared_check;
\c pelmar_shared_check
SET client_min_messages = warning;
\o /dev/null
\ir schema.psql
\ir ../fixtures/00_hospital.sql
\ir ../fixtures/10_hospital_data.sql
\o
CREATE EXTENSION dblink;
DROP ROLE IF EXISTS shared_check_other;
CREATE ROLE shared_check_other LOGIN PASSWORD 'other pw' IN ROLE pelmar_reports;
SELECT set_config('test.base', format('host=%s port=%s dbname=pelmar_shared_check', :'host', :'port'), false),
       set_config('test.member', format('user=%s password=%s', :'user',
                  '''' || replace(replace(:'pass', '\', '\\'), '''', '\''') || ''''), false),
       set_config('test.admin', format('user=%s password=%s', :'admin',
                  '''' || replace(replace(:'adminpass', '\', '\\'), '''', '\''') || ''''), false) \gset

-- A workstation: a connection of a user with a program's application name.
CREATE FUNCTION pg_temp.start(conn text, who text, program text) RETURNS void LANGUAGE sql AS $$
    SELECT dblink_connect(conn, concat_ws(' ', current_setting('test.base'), who, 'application_name=' || program))
$$;
CREATE FUNCTION pg_temp.age(conn text, kind text, start_date text DEFAULT '03/01/2012') RETURNS void
    LANGUAGE sql AS $$
    SELECT x FROM dblink(conn, format('SELECT reports.sp_billing_repagingrecompute(%L, %L, %L)::text',
                                      start_date, '03/31/2012', kind)) AS t(x text)
$$;
-- What the workstation's template reads: its total and its bills.
CREATE FUNCTION pg_temp.shown(conn text) RETURNS text LANGUAGE sql AS $$
    SELECT x FROM dblink(conn, $q$SELECT format('%s in %s bills', sum(balance), count(*)) FROM reports.vw_aging
                                   WHERE start_date = '2012-03-01' AND end_date = '2012-03-31'$q$) AS t(x text)
$$;
CREATE FUNCTION pg_temp.results() RETURNS bigint LANGUAGE sql AS $$
    SELECT count(*) FROM reports.aging_results
$$;

SELECT pg_temp.start('ws1', current_setting('test.member'), 'ws1'),
       pg_temp.start('ws2', current_setting('test.member'), 'ws2'),
       pg_temp.start('other', 'user=shared_check_other password=''other pw''', 'ws9'),
       pg_temp.start('poster', current_setting('test.admin'), 'billing') \g /dev/null

DO $$
BEGIN
    -- A posting in progress while the first result is made: it lowers
    -- B-0001 by 100.00 in March.
    PERFORM dblink_exec('poster', 'BEGIN');
    PERFORM dblink_exec('poster', $q$INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type,
                                                                    hospital_amount)
        SELECT '2012-03-20', now(), b.bill_id, 'ADJUSTMENT', (SELECT min(adj_type) FROM billing.adjustment_types), -100
          FROM billing.bills b WHERE b.bill_no = 'B-0001'$q$);
    -- and a transaction begun after it that has ended, as on any busy
    -- server: the posting is then among those in progress, not after them
    PERFORM x FROM dblink('ws2', 'SELECT pg_current_xact_id()::text') AS t(x text);
    PERFORM pg_temp.age('ws1', 'A');
    ASSERT pg_temp.shown('ws1') = '56240.00 in 10 bills', pg_temp.shown('ws1');
    -- the same run elsewhere, the posting still open: one result for both
    PERFORM pg_temp.age('ws2', 'A');
    ASSERT pg_temp.shown('ws2') = '56240.00 in 10 bills', pg_temp.shown('ws2');
    ASSERT pg_temp.results() = 1, format('%s results for one computation', pg_temp.results());

    PERFORM dblink_exec('poster', 'COMMIT');
    -- committed now: the result made before it is not reused
    PERFORM pg_temp.age('ws2', 'A');
    ASSERT pg_temp.shown('ws2') = '56140.00 in 10 bills',
        format('after the posting, a run shows %s', pg_temp.shown('ws2'));
    -- the earlier run still shows its moment
    ASSERT pg_temp.shown('ws1') = '56240.00 in 10 bills', pg_temp.shown('ws1');
    -- another user's identical run shares the new result, and sees only his own run
    PERFORM pg_temp.age('other', 'A');
    ASSERT pg_temp.shown('other') = '56140.00 in 10 bills', pg_temp.shown('other');
    ASSERT pg_temp.results() = 2, format('%s results for two states of the data', pg_temp.results());
    -- credit balances at one workstation, all at net at the other: each its own
    PERFORM pg_temp.age('ws2', 'n');
    ASSERT pg_temp.shown('ws2') = '-500.00 in 1 bills', pg_temp.shown('ws2');
    ASSERT pg_temp.shown('other') = '56140.00 in 10 bills', pg_temp.shown('other');
    -- ws1 runs again: it takes the current result; its old one, which no
    -- run points at any more, is gone with its rows
    PERFORM pg_temp.age('ws1', 'A');
    ASSERT pg_temp.shown('ws1') = '56140.00 in 10 bills', pg_temp.shown('ws1');
    ASSERT pg_temp.results() = 2, format('%s results kept for the A and N runs', pg_temp.results());
    ASSERT (SELECT count(DISTINCT result_id) FROM reports.aging_result_rows) = 2;
END
$$;

-- A result that another run's clean-up holds is passed over, not waited
-- for: that run may keep it to the end of a long transaction.
SELECT pg_temp.start('ws3', current_setting('test.member'), 'ws3'),
       pg_temp.start('pruner', current_setting('test.admin'), 'pruner') \g /dev/null
DO $$
DECLARE
    t timestamptz := clock_timestamp();
    waited boolean;
BEGIN
    PERFORM dblink_exec('pruner', 'BEGIN');
    PERFORM x FROM dblink('pruner', 'SELECT result_id::text FROM reports.aging_results FOR UPDATE') AS t(x text);
    PERFORM dblink_send_query('ws3', $q$SELECT reports.sp_billing_repagingrecompute('03/01/2012', '03/31/2012', 'A')::text$q$);
    WHILE dblink_is_busy('ws3') = 1 AND clock_timestamp() - t < interval '10 seconds' LOOP
        PERFORM pg_sleep(0.05);
    END LOOP;
    waited := dblink_is_busy('ws3') = 1;
    PERFORM dblink_exec('pruner', 'ROLLBACK');
    PERFORM x FROM dblink_get_result('ws3') AS t(x text);
    PERFORM x FROM dblink_get_result('ws3') AS t(x text);
    ASSERT NOT waited, 'a run waited for a result that another run is removing';
    ASSERT pg_temp.shown('ws3') = '56140.00 in 10 bills', pg_temp.shown('ws3');
    PERFORM dblink_disconnect('ws3');
    PERFORM dblink_disconnect('pruner');
END
$$;

-- Ten program starts of five runs each, every start a new application
-- name; once they have ended, the next run leaves only the runs of the
-- programs still connected and the results they point at.
DO $$
DECLARE
    i int;
    d int;
BEGIN
    FOR i IN 1..10 LOOP
        PERFORM pg_temp.start('start', current_setting('test.member'), 'start-' || i);
        FOR d IN 1..5 LOOP
            PERFORM pg_temp.age('start', CASE WHEN d % 2 = 0 THEN 'P' ELSE 'A' END,
                                format('03/%s/2012', lpad((d + i)::text, 2, '0')));
        END LOOP;
        PERFORM dblink_disconnect('start');
    END LOOP;
    -- a closed connection's server process ends a moment later
    FOR i IN 1..100 LOOP
        EXIT WHEN NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE application_name LIKE 'start-%');
        PERFORM pg_sleep(0.05);
    END LOOP;
    ASSERT (SELECT count(*) FROM reports.tbrepaging WHERE run_by LIKE 'start-%') > 0;
    PERFORM pg_temp.age('ws1', 'A');
    ASSERT (SELECT count(*) FROM reports.tbrepaging WHERE run_by LIKE 'start-%') = 0,
        format('%s runs of ended programs left', (SELECT count(*) FROM reports.tbrepaging WHERE run_by LIKE 'start-%'));
    ASSERT (SELECT count(*) FROM reports.tbrepaging) = 3;
    ASSERT pg_temp.results() = (SELECT count(DISTINCT result_id) FROM reports.tbrepaging),
        format('%s results for %s runs', pg_temp.results(), (SELECT count(*) FROM reports.tbrepaging));
    ASSERT (SELECT count(*) FROM reports.aging_result_rows r
             WHERE NOT EXISTS (SELECT 1 FROM reports.tbrepaging t WHERE t.result_id = r.result_id)) = 0,
        'rows of results no run points at are left';
    ASSERT pg_temp.shown('ws2') = '-500.00 in 1 bills' AND pg_temp.shown('other') = '56140.00 in 10 bills';
END
$$;

SELECT dblink_disconnect('ws1'), dblink_disconnect('ws2'), dblink_disconnect('other'),
       dblink_disconnect('poster') \g /dev/null
\c :home
DROP DATABASE pelmar_shared_check;
DROP ROLE shared_check_other;
